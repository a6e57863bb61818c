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

    // The pages and sheets opened from more than one place or kept out of the first frame, by name. A
    // named one is compiled when it is first opened, so that starting compiles only what the first
    // screen shows.
    readonly property string regionsPage: "RegionsPage.qml"
    readonly property string fullMapPage: "FullMapPage.qml"
    readonly property string settingsPage: "SettingsPage.qml"
    readonly property string linesPage: "LinesPage.qml"
    readonly property string lineFileDialog: "LineFileDialog.qml"
    readonly property string pauseSheet: "PauseSheet.qml"
    readonly property string coreRightsSheet: "CoreRightsSheet.qml"
    readonly property string confirmDialog: "ConfirmDialog.qml"
    readonly property string trayIcon: "TrayIcon.qml"
    readonly property string bookUnreadablePage: "BookUnreadablePage.qml"
    readonly property string onboardingPage: "OnboardingPage.qml"
    readonly property string regionsTab: "RegionsTab.qml"
    readonly property string meTab: "MeTab.qml"
    readonly property string signInPage: "SignInPage.qml"
    readonly property string accountPage: "AccountPage.qml"
    readonly property string logPage: "LogPage.qml"
    readonly property string failureSheet: "FailureSheet.qml"
    readonly property string connectionSheet: "ConnectionSheet.qml"

    // The URL of a page or sheet named above.
    function url(name) {
        return Qt.resolvedUrl(name)
    }

    // Pushes a full page made from component (a Component or a name above) with properties; the new
    // page, or null.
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

    // Shows the message an operation resolved to; "" (it went through) shows nothing. With `from`,
    // only while that page (or part of one) is still there.
    function tell(message, from) {
        if (message && (from === undefined || alive(from)))
            showMessage(message)
    }

    // Whether item (a page or a part of one) still exists: work that ends after a wait asks before
    // it touches its page or speaks for it. The id of an item that has gone reads null.
    function alive(item) {
        return Qt.isQtObject(item)
    }

    // Opens a BottomSheet made from component (a Component or a name, as for push), or another piece
    // run the same way (the file chooser). The promise gives the value the sheet finished with, or
    // undefined when it was dismissed (a tap outside, Escape, a drag down).
    function sheet(component, properties) {
        return _run(component, properties ?? {})
    }

    // Asks a question with two buttons. The promise gives true for the accept button, false for the
    // cancel button or any other way of closing.
    function ask(title, text, cancelText, acceptText, danger) {
        return _run(confirmDialog, { title: title, text: text, cancelText: cancelText, acceptText: acceptText,
                               danger: danger === true }).then(accepted => accepted === true)
    }

    function _component(page) {
        return typeof page === "string" ? Qt.createComponent(url(page)) : page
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
