import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// The shell with full pages pushed over it. Back is the page's own back control (AppFrame.back()),
// Escape, Alt+Left or the mouse's back button; the shell itself is never popped.
StackView {
    id: stack

    function pushPage(component, properties) {
        return push(component, properties, StackView.PushTransition)
    }

    function back() {
        if (depth <= 1 || busy)
            return false
        pop()
        return true
    }

    // Takes page away when it is on top, after a page move that is still running; false when it is
    // not on top.
    function close(page) {
        if (depth <= 1 || currentItem !== page)
            return false
        if (busy)
            _closeWhenStill = page
        else
            pop()
        return true
    }
    property Item _closeWhenStill: null
    onBusyChanged: {
        if (busy || !_closeWhenStill)
            return
        const page = _closeWhenStill
        _closeWhenStill = null
        close(page)
    }

    Component.onCompleted: AppFrame.pages = stack
    Component.onDestruction: if (AppFrame.pages === stack) AppFrame.pages = null

    Shortcut {
        sequences: ["Esc", "Alt+Left", "Back"]
        enabled: stack.depth > 1
        onActivated: stack.back()
    }
    // Only the back button: other presses reach the pages below.
    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.BackButton
        enabled: stack.depth > 1
        onClicked: stack.back()
    }

    // A pushed page starts a quarter in, so that it shows from its first frame rather than only
    // once it has slid half across; a page taken away slides off whole to show the one below.
    pushEnter: Transition {
        XAnimator { from: stack.width / 4; to: 0; duration: Theme.pageSlideDuration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -stack.width / 4; duration: Theme.pageSlideDuration; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: -stack.width / 4; to: 0; duration: Theme.pageSlideDuration; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: stack.width; duration: Theme.pageSlideDuration; easing.type: Easing.OutCubic }
    }
}
