import QtQuick
import QtQuick.Templates as T

// The base of everything pressable. A click, Return, the keypad's Enter, Space and the accessibility
// interface's press action all end in `clicked`, and only while the piece is enabled. It takes the
// focus by Tab or a click, and shows a ring when the keyboard brought it there.
T.AbstractButton {
    id: control
    // False for a piece that only shows (a row without an action): no focus and no presses.
    property bool interactive: true
    // The focus ring's corner radius, and how far inside the piece it stands (negative: outside).
    property real focusRadius: 0
    property real focusInset: -4
    // For a piece that shows a state it is given (a tab that is chosen): announced as checked while
    // chosen. A click does not flip it (Qt 6.4 would announce a checkable button as a check box):
    // whoever gives the state changes it.
    property bool chosen: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    font.family: Theme.fontFamily
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: interactive
    checked: chosen

    // A piece that only shows is not announced itself: its texts are.
    Accessible.ignored: !interactive
    Accessible.name: text
    Accessible.checked: checked
    Accessible.onPressAction: control._press()
    // Space is the button's own key; Return and Enter press it the same way.
    Keys.onReturnPressed: event => control._keyPress(event)
    Keys.onEnterPressed: event => control._keyPress(event)

    function _press() {
        if (interactive && enabled)
            clicked()
    }

    function _keyPress(event) {
        event.accepted = interactive
        if (!event.isAutoRepeat)
            _press()
    }

    FocusRing {
        visible: control.visualFocus
        inset: control.focusInset
        radius: control.focusRadius
    }
    // A piece that only shows takes the clicks on it away from the button (made before the content,
    // it lies under it: a control in the content still gets its own).
    MouseArea {
        anchors.fill: parent
        enabled: !control.interactive
    }
}
