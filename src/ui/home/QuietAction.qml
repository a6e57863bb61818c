import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// A small text button under the connect button: an icon and a label in the secondary colour.
Pressable {
    id: action
    property string iconName

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 10
    rightPadding: 10
    implicitHeight: 34
    font: Theme.quietAction
    focusRadius: 14

    background: Rectangle {
        radius: 10
        color: action.down ? Qt.alpha(Theme.onSurface, Theme.pressedOpacity) : "transparent"
    }
    contentItem: Row {
            spacing: 5
            Icon { name: action.iconName; size: 16; color: Theme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
            Label {
                text: action.text
                font: Theme.quietAction
                color: Theme.secondaryText
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
    }
}
