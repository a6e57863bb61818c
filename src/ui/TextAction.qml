import QtQuick
import Dorvika.App
import QtQuick.Controls

// A flat text button, e.g. a dialog's choice.
AbstractButton {
    id: action
    property color color: Theme.primary
    signal tapped()

    implicitWidth: implicitContentWidth + 28
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: tapped()
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onSpacePressed: tapped()

    background: Rectangle {
        radius: 10
        color: action.down ? Theme.pressed : "transparent"
        border.width: action.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: Label {
        text: action.text
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: action.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
