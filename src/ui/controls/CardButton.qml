import QtQuick
import QtQuick.Controls.Basic

// A card that is one text button, its words centred: the me tab's sign-in or sign-out, the account
// screen's sign-out.
Pressable {
    id: button
    property color textColor: Theme.onSurface

    width: parent ? parent.width : implicitWidth
    implicitHeight: Theme.rowMinHeight
    font: Theme.listTitle
    focusRadius: Theme.cardRadius + 4

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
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
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true // the button carries the name
    }
}
