import QtQuick
import QtQuick.Controls.Basic

// A small round button with an icon and a tooltip that is also its accessible name.
Pressable {
    id: button
    property string iconName
    property string tooltip

    width: 38
    height: 38
    text: tooltip
    focusRadius: width / 2 + 4

    background: Rectangle {
        radius: width / 2
        color: Theme.card
        border.width: 1
        border.color: Theme.outline
    }
    contentItem: Icon {
        name: button.iconName
        size: 18
        color: Theme.onSurface
    }
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: Theme.tooltipDelay
}
