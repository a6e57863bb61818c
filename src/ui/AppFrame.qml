pragma Singleton
import QtQuick

// What every screen uses around itself: full pages pushed over the shell, one transient message at
// a time, bottom sheets and two-button dialogs that hand their result to the caller. The root
// installs its page stack, message host and overlay here while it lives.
QtObject {
    id: frame

    property PageStack pages: null
    property MessageHost messages: null
    // The item sheets and dialogs open over (the whole window).
    property Item overlay: null

    // Pushes a full page made from component with properties; the new page, or null.
    function push(component, properties) {
        return pages ? pages.pushPage(component, properties ?? {}) : null
    }

    // Leaves the page on top; false when only the shell is left.
    function back() {
        return pages ? pages.back() : false
    }

    // Takes the given page away when it is the one on top (a page closing itself); false otherwise.
    function close(page) {
        return pages ? pages.close(page) : false
    }

    // Shows text for a while at the bottom, replacing any message shown now.
    function showMessage(text) {
        if (messages)
            messages.show(text)
    }

    // Opens a BottomSheet made from component. The promise gives the value the sheet finished with,
    // or undefined when it was dismissed (a tap outside, Escape, a drag down).
    function sheet(component, properties) {
        return _run(component, properties ?? {})
    }

    // Asks a question with two buttons. The promise gives true for the accept button, false for the
    // cancel button or any other way of closing.
    function ask(title, text, cancelText, acceptText, danger) {
        return _run(_dialog, { title: title, text: text, cancelText: cancelText, acceptText: acceptText,
                               danger: danger === true }).then(accepted => accepted === true)
    }

    readonly property Component _dialog: Component { ConfirmDialog {} }

    function _run(component, properties) {
        if (!overlay)
            return Promise.resolve(undefined)
        const popup = component.createObject(overlay, properties)
        if (!popup) {
            console.warn(component.errorString())
            return Promise.resolve(undefined)
        }
        return popup.run()
    }
}
