import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// A small text button under the connect button: an icon and a label in the secondary colour.
AbstractButton {
    id: action
    property string iconName
    signal tapped()

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 10
    rightPadding: 10
    implicitHeight: 34
    font: Theme.quietAction
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: tapped()
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onSpacePressed: tapped()

    background: Rectangle {
        radius: 10
        color: action.down ? Qt.alpha(Theme.onSurface, Theme.pressedOpacity) : "transparent"
        border.width: action.visualFocus ? 2 : 0
        border.color: Theme.primary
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
