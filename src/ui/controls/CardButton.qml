import QtQuick
import QtQuick.Controls.Basic

// A card that is one text button: the me tab's sign-in or sign-out, the account screen's sign-out.
AbstractButton {
    id: button
    property color textColor: Theme.onSurface
    property int textAlignment: Text.AlignLeft
    signal tapped()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Theme.rowMinHeight
    font: Theme.listTitle
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: tapped()
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Keys.onSpacePressed: tapped()

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.alpha(Theme.onSurface, Theme.pressedOpacity)
            visible: button.down
        }
    }
    contentItem: Label {
        leftPadding: Theme.pageMargin
        rightPadding: Theme.pageMargin
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: button.textAlignment
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true // the button carries the name
    }
}
