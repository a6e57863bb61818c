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
    contentItem: Item {
        implicitWidth: label.implicitWidth + (button.chevron ? chevron.width : 0)
        implicitHeight: label.implicitHeight
        Label {
            id: label
            height: parent.height
            text: button.text
            font: button.font
            color: button.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true // the button carries the name
        }
        Icon {
            id: chevron
            objectName: "chevron"
            anchors.left: label.right
            visible: button.chevron
            width: size // the ligature's name would count otherwise
            height: parent.height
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
