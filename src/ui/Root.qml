import QtQuick
import Dorvika.App

// The gate: the background colour until the book is loaded, then the introduction until it has
// been finished once, then the shell; a book that cannot be read is said so instead.
Rectangle {
    id: root
    objectName: "root"
    readonly property AppController controller: AppScope.controller
    readonly property string showing: !controller ? "empty"
                                    : controller.loadFailed ? "unreadable"
                                    : !controller.ready ? "empty"
                                    : controller.onboarded ? "shell" : "onboarding"

    color: Theme.background

    Loader {
        objectName: "unreadableLoader"
        anchors.fill: parent
        active: root.showing === "unreadable"
        sourceComponent: BookUnreadablePage {}
    }
    Loader {
        objectName: "onboardingLoader"
        anchors.fill: parent
        active: root.showing === "onboarding"
        sourceComponent: OnboardingScreen {}
    }
    Loader {
        objectName: "shellLoader"
        anchors.fill: parent
        active: root.showing === "shell"
        sourceComponent: PageStack {}
    }
    ToastHost {}

    Component.onCompleted: Navigator.overlay = root
    Component.onDestruction: {
        if (Navigator.overlay === root)
            Navigator.overlay = null
    }
}
