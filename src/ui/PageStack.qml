import QtQuick
import Dorvika.App
import QtQuick.Controls

// Full pages pushed over the shell. Back is the page's back control, Escape, Alt+Left or the
// mouse's back button.
StackView {
    id: stack
    objectName: "pageStack"

    initialItem: Shell {}

    Component.onCompleted: Navigator.stack = stack
    Component.onDestruction: {
        if (Navigator.stack === stack)
            Navigator.stack = null
    }

    Shortcut {
        sequences: ["Escape", "Alt+Left"]
        enabled: stack.depth > 1 && Navigator.modals === 0
        onActivated: Navigator.pop()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        enabled: stack.depth > 1
        onClicked: Navigator.pop()
    }
}
