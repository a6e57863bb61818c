import QtQuick
import QtQuick.Controls.Basic

// A small round button with an icon and a tooltip that is also its accessible name.
Rectangle {
    id: button
    property string icon
    property string tooltip
    signal tapped()

    width: 38
    height: 38
    radius: 19
    color: Theme.card
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.primary : Theme.outline
    activeFocusOnTab: true
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Keys.onSpacePressed: tapped()

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: tapped()

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: 18
        color: Theme.onSurface
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.tapped()
    }
    ToolTip.visible: touch.containsMouse && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: Theme.tooltipDelay
}
