import QtQuick
import QtQuick.Controls.Basic

// A flat text button of a dialog; pressable over the accessibility interface too.
Button {
    id: button
    property color textColor: Theme.primary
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
        Accessible.ignored: true // the button carries the name
    }
    background: Rectangle {
        radius: Theme.buttonRadius / 2
        color: button.down ? Qt.alpha(Theme.onSurface, Theme.pressedOpacity) : "transparent"
    }
}
