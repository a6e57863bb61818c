import QtQuick
import QtQuick.Controls.Basic

// A switch that shows the value it is given and asks for the other one: it keeps nothing of its
// own, so it follows the value whoever changes it (and goes back when a change is refused).
Switch {
    id: toggle
    required property bool on
    signal switched(bool value)

    checked: on
    focusPolicy: Qt.StrongFocus
    Accessible.onToggleAction: toggle.switched(!toggle.on)
    Accessible.onPressAction: toggle.switched(!toggle.on)
    // A click or Space has flipped `checked` already: ask for the change, then show the given value
    // again, which has changed by then if the change was taken.
    onToggled: {
        toggle.switched(!toggle.on)
        checked = Qt.binding(() => toggle.on)
    }
    indicator: Rectangle {
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        implicitWidth: Theme.switchWidth
        implicitHeight: Theme.switchHeight
        radius: height / 2
        color: toggle.checked ? Theme.switchOn : Theme.switchOff
        Behavior on color { ColorAnimation { duration: Theme.markDuration } }

        Rectangle {
            objectName: "knob"
            readonly property real inset: 3
            x: toggle.checked ? parent.width - width - inset : inset
            y: inset
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            color: Theme.switchKnob
            Behavior on x { NumberAnimation { duration: Theme.markDuration; easing.type: Easing.OutCubic } }
        }
        // Around the track: a ring on it would vanish into the blue of a switch that is on.
        FocusRing {
            visible: toggle.visualFocus
            radius: height / 2
        }
    }
}
