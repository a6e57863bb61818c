import QtQuick
import Dorvika.App

// The root: holds the one controller for the life of the window, starts it without waiting, and on
// the window's close request stops the tunnel and the core before letting the window go.
Rectangle {
    id: app
    property AppController controller: null
    property bool _shutDown: false
    property bool _closing: false

    anchors.fill: parent
    color: Theme.background

    Component.onCompleted: {
        AppScope.controller = controller
        if (controller)
            controller.start()
    }
    Component.onDestruction: {
        if (AppScope.controller === controller)
            AppScope.controller = null
    }

    Connections {
        target: app.Window.window
        function onClosing(close) {
            if (app._shutDown || !app.controller)
                return
            close.accepted = false
            if (app._closing)
                return
            app._closing = true
            const window = app.Window.window
            app.controller.shutdownAsync().then(function () {
                app._shutDown = true
                // Not from inside this close request, which may still be running.
                Qt.callLater(() => window.close())
            })
        }
    }

    Root {
        anchors.fill: parent
    }
}
