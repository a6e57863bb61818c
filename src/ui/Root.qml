import QtQuick
import Dorvika.App

// The gate: the background colour until the book is loaded, then the introduction until it has
// been finished once, then the shell.
Rectangle {
    id: root
    objectName: "root"
    readonly property AppController controller: AppScope.controller
    readonly property string showing: !controller || !controller.ready ? "empty"
                                    : controller.onboarded ? "shell" : "onboarding"

    color: Theme.background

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
        sourceComponent: Shell {}
    }
}
