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

    // Pushes a full page made from component with properties; the new page, or null. Pages and
    // sheets are named by a Component or by their file in this module: a file is compiled when it is
    // first opened, so that starting compiles only what the first screen shows.
    function push(component, properties) {
        return pages ? pages.pushPage(_component(component), properties ?? {}) : null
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

    // Opens a BottomSheet made from component (a Component or a file, as for push). The promise gives
    // the value the sheet finished with, or undefined when it was dismissed (a tap outside, Escape, a
    // drag down).
    function sheet(component, properties) {
        return _run(component, properties ?? {})
    }

    // Asks a question with two buttons. The promise gives true for the accept button, false for the
    // cancel button or any other way of closing.
    function ask(title, text, cancelText, acceptText, danger) {
        return _run(_dialog, { title: title, text: text, cancelText: cancelText, acceptText: acceptText,
                               danger: danger === true }).then(accepted => accepted === true)
    }

    readonly property string _dialog: "ConfirmDialog.qml"

    function _component(page) {
        return typeof page === "string" ? Qt.createComponent(Qt.resolvedUrl(page)) : page
    }

    function _run(page, properties) {
        if (!overlay)
            return Promise.resolve(undefined)
        const component = _component(page)
        const popup = component.createObject(overlay, properties)
        if (!popup) {
            console.warn(component.errorString())
            return Promise.resolve(undefined)
        }
        return popup.run()
    }
}
