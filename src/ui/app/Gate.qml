import QtQuick
import Dorvika.App
import Dorvika.Controls

// The gate: the background colour until the book is loaded, then the introduction until it has
// been finished once, then the shell under its page stack; a book that cannot be read is said so
// instead. Transient messages float over all.
Rectangle {
    id: root
    objectName: "root"
    readonly property string showing: AppController.loadFailed ? "unreadable"
                                    : !AppController.ready ? "empty"
                                    : AppController.onboarded ? "shell" : "onboarding"

    color: Theme.background

    // Something to read once: a saved book that was set aside, a sign-in that expired.
    function _tellNotice() {
        if (!AppController.ready || AppController.notice === "")
            return
        AppFrame.showMessage(AppController.notice)
        AppController.dismissNotice()
    }
    Connections {
        target: AppController
        function onChanged() { noticeLater.restart() }
    }
    // After this turn: the message host may still be in the making at the first notification.
    Timer {
        id: noticeLater
        interval: 0
        onTriggered: root._tellNotice()
    }

    Component.onCompleted: AppFrame.overlay = root
    Component.onDestruction: if (AppFrame.overlay === root) AppFrame.overlay = null

    Loader {
        objectName: "unreadableLoader"
        anchors.fill: parent
        active: root.showing === "unreadable"
        source: AppFrame.url(AppFrame.bookUnreadablePage) // compiled only when needed
    }
    Loader {
        objectName: "onboardingLoader"
        anchors.fill: parent
        active: root.showing === "onboarding"
        source: AppFrame.url(AppFrame.onboardingPage) // compiled only when needed
    }
    Loader {
        objectName: "shellLoader"
        anchors.fill: parent
        active: root.showing === "shell"
        sourceComponent: PageStack {
            objectName: "pageStack"
            initialItem: Shell {}
        }
    }
    MessageHost {
        objectName: "messages"
    }
}
