import QtQuick
import Dorvika.App
import Dorvika.Controls

// The root: starts the one controller (installed before the root was made) without waiting, and on
// the window's close request stops the tunnel and the core before letting the window go.
Rectangle {
    id: app
    property bool _shutDown: false
    property bool _closing: false

    anchors.fill: parent
    color: Theme.background

    Component.onCompleted: AppController.start()

    Connections {
        target: app.Window.window
        function onClosing(close) {
            if (app._shutDown)
                return
            close.accepted = false
            if (app._closing)
                return
            app._closing = true
            const window = app.Window.window
            AppController.shutdownAsync().then(function () {
                app._shutDown = true
                // Not from inside this close request, which may still be running.
                Qt.callLater(() => window.close())
            })
        }
    }

    Gate {
        anchors.fill: parent
    }

    // A file, a picture or links dropped anywhere on the window are imported.
    DropArea {
        objectName: "dropImport"
        anchors.fill: parent
        enabled: AppController.ready
        onDropped: drop => {
            if (LineImport.fromDrop(app, drop))
                drop.accept(Qt.CopyAction)
        }
    }

    // The desktop's quit keys (Ctrl+Q; none on Windows, where the system's Alt+F4 closes) leave as
    // the window's close button does.
    Shortcut {
        sequences: [StandardKey.Quit] // qmllint disable unqualified
        context: Qt.ApplicationShortcut
        onActivated: app.Window.window.close()
    }

    // The tray and the system's wakes and network changes, after the first frame: they ask the
    // system, which must not hold up the window. The tray is made from its file only then, so that
    // nothing of it is compiled or made before.
    property bool _drawn: false
    property QtObject _tray: null
    Connections {
        target: app.Window.window
        enabled: !app._drawn
        function onFrameSwapped() {
            app._drawn = true
            afterFirstFrame.start()
        }
    }
    // After the frame's other listeners: the host makes the window visible in one of them.
    Timer {
        id: afterFirstFrame
        interval: 0
        onTriggered: app._liveOnDesktop()
    }
    function _liveOnDesktop() {
        if (!DesktopLife.available)
            return
        DesktopLife.watchSystem()
        const tray = Qt.createComponent(AppFrame.url(AppFrame.trayIcon))
        if (tray.status === Component.Ready)
            app._tray = tray.createObject(app, { window: app.Window.window })
        else
            console.warn(tray.errorString())
    }
    // Connecting on start was refused: said as the connect button says it, once the frame is up.
    Connections {
        target: DesktopLife
        function onConnectRefused(message: string) {
            sayRefused.message = message
            sayRefused.start()
        }
    }
    Timer {
        id: sayRefused
        property string message
        interval: 0
        onTriggered: AppFrame.showMessage(message)
    }
}
