import QtQuick
import QtQuick.Controls.Basic

// A flat text button of a dialog or a link; pressable over the accessibility interface too. A link
// that leads somewhere carries a chevron.
Button {
    id: button
    property color textColor: Theme.primary
    property bool chevron: false
    signal activated()

    flat: true
    font: Theme.listTitle
    onClicked: activated()
    Accessible.name: text
    Accessible.onPressAction: activated()
    contentItem: Label {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        rightPadding: button.chevron ? 17 : 0 // room for the chevron
        Accessible.ignored: true // the button carries the name
        Icon {
            objectName: "chevron"
            visible: button.chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: size // the ligature's name would count otherwise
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
