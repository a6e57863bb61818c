pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import Dorvika.Controls

// The tray icon: the tunnel's state at a glance (its icon and tooltip), the window on a click, and a
// menu that connects, disconnects, pauses, resumes and quits as the window's own controls do. Where
// the desktop has no tray it stays hidden.
SystemTray {
    id: tray
    // The program's window (a QQuickWindow, which QML types only as its attached Window).
    required property var window

    readonly property int status: AppController.status
    readonly property var _icons: ["disconnected", "connecting", "connected", "paused"]
    readonly property var _states: ["未受保护", "正在连接…", "已受保护", "已暂停"]
    readonly property var _toggles: ["一键连接", "断开连接", "断开连接", "现在恢复"]
    // The focus line's place, as the connect panel names it.
    readonly property string place: Format.placeOf(AppController.focusLine)

    visible: available
    icon: "qrc:/tray/tray-" + _icons[status] + ".png"
    // Traffic blocked by the kill switch with no tunnel up.
    readonly property bool guarded: DesktopLife.blocking && status !== TunnelStatus.Connected
    tooltip: "Brassvane\n" + (guarded ? "断网保护中" : _states[status]) + (place !== "" ? " · " + place : "")

    onClicked: tray.showWindow()

    function showWindow() {
        window.showNormal()
        window.raise()
        window.requestActivate()
    }

    // As the connect button: a refused connect says why, in the window.
    function toggle() {
        ConnectActions.toggle(tray).then(message => {
            if (message)
                tray.showWindow()
        })
    }

    // What went wrong with a menu action, said in the window.
    function _tell(message) {
        if (message)
            tray.showWindow()
        AppFrame.tell(message)
    }

    TrayMenuItem {
        text: "显示窗口"
        onTriggered: tray.showWindow()
    }
    TrayMenuItem {
        text: tray._toggles[tray.status]
        onTriggered: tray.toggle()
    }
    TrayMenuItem {
        text: "暂停 5 分钟"
        visible: tray.status === TunnelStatus.Connected
        onTriggered: AppController.pauseAsync(5).then(message => tray._tell(message))
    }
    TrayMenuItem {
        text: "暂停 15 分钟"
        visible: tray.status === TunnelStatus.Connected
        onTriggered: AppController.pauseAsync(15).then(message => tray._tell(message))
    }
    TrayMenuItem {
        text: "暂停 1 小时"
        visible: tray.status === TunnelStatus.Connected
        onTriggered: AppController.pauseAsync(60).then(message => tray._tell(message))
    }
    TrayMenuItem { separator: true }
    TrayMenuItem {
        text: "退出"
        // The same way out as closing the window: the tunnel and the core stop first.
        onTriggered: tray.window.close()
    }

    // Notifications this system shows through the tray (the balloon on Windows).
    readonly property Connections _balloons: Connections {
        target: DesktopLife
        function onBalloon(title: string, body: string) { tray.showMessage(title, body) }
    }
}
