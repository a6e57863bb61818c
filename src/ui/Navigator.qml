pragma Singleton
import QtQuick
import QtQuick.Controls

// The one way screens open pages, sheets, dialogs and transient messages. The frame installs the
// page stack and the layer sheets and dialogs open in.
QtObject {
    property StackView stack: null
    property Item overlay: null
    // A sheet or dialog is open: the back keys belong to it.
    property int modals: 0

    function push(component, properties) {
        return stack ? stack.push(component, properties || {}) : null
    }

    function pop() {
        if (stack && stack.depth > 1)
            stack.pop()
    }

    // One message at a time for 4 s; a newer one replaces the older. The frame's ToastHost shows it.
    signal toastRequested(string text)
    function toast(text) {
        if (text)
            toastRequested(text)
    }

    // Opens `component` (a BottomSheet or ConfirmDialog) with `properties`; resolves with what it was
    // closed with, or null when it was dismissed.
    function ask(component, properties) {
        return new Promise(resolve => {
            if (!overlay) {
                resolve(null)
                return
            }
            const modal = component.createObject(overlay, properties || {})
            modal.finished.connect(result => {
                resolve(result)
                modal.destroy()
            })
            modal.open()
        })
    }
}
