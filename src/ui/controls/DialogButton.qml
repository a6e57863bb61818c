import QtQuick
import QtQuick.Controls.Basic

// A flat text button of a dialog, an app bar or a link. A link that leads somewhere carries a
// chevron; a button may lead with an icon.
Pressable {
    id: button
    property color textColor: Theme.primary
    property bool chevron: false
    property string leadingIcon

    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8
    font: Theme.listTitle
    focusRadius: Theme.buttonRadius / 2 + 4
    contentItem: Row {
        Icon {
            visible: button.leadingIcon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: size // the ligature's name would count otherwise
            name: button.leadingIcon
            size: 18
            color: button.textColor
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: button.leadingIcon !== "" ? 4 : 0
            text: button.text
            font: button.font
            color: button.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true // the button carries the name
        }
        Icon {
            objectName: "chevron"
            visible: button.chevron
            anchors.verticalCenter: parent.verticalCenter
            width: size
            name: "chevron_right"
            size: 17
            color: button.textColor
        }
    }
    background: Rectangle {
        radius: Theme.buttonRadius / 2
        color: button.down ? Qt.alpha(Theme.onSurface, Theme.pressedOpacity) : "transparent"
    }
}
