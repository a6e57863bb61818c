import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.Controls

// Where the user sees the tunnel and acts on it: the focus line, the status, the time connected,
// the live speed, the connect button and the quiet action.
ColumnLayout {
    id: panel
    objectName: "connectPanel"
    readonly property int status: AppController.status
    readonly property var line: AppController.focusLine

    // The connect button's action: toggles, and says why when no connect could start.
    function toggleTunnel() {
        ConnectActions.toggle(panel)
    }

    function _askPause() {
        AppFrame.sheet(AppFrame.pauseSheet).then(minutes => {
            if (minutes)
                AppController.pauseAsync(minutes).then(message => AppFrame.tell(message, panel))
        })
    }

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 50
            implicitHeight: 50
            radius: 25
            color: Qt.alpha(Theme.statusIconColor(panel.status), 0.13)
            Icon {
                objectName: "statusIcon"
                anchors.centerIn: parent
                name: Format.statusIcon(panel.status)
                size: 26
                color: Theme.statusIconColor(panel.status)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    objectName: "panelTitle"
                    Layout.fillWidth: true
                    text: panel.line ? Format.placeOf(panel.line) : "还没有线路"
                    font: Theme.lineTitle
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // The kill switch's block holds: nothing leaves beside the tunnel.
                Item {
                    objectName: "blockingMark"
                    visible: DesktopLife.blocking
                    implicitWidth: 18
                    implicitHeight: 18
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "断网保护中"
                    Icon {
                        anchors.centerIn: parent
                        name: "lock"
                        size: 18
                        color: Theme.killSwitchColor
                    }
                }
            }
            Row {
                objectName: "statusLine"
                Layout.fillWidth: true
                // The status words; while connected the clock follows them.
                readonly property string words: Format.statusLine(panel.status, AppController.message,
                                                                  AppController.resumeAt)
                readonly property string text: words + (clock.visible ? clock.text : "")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Label {
                    width: Math.min(implicitWidth, parent.width - (clock.visible ? clock.width : 0))
                    text: parent.words
                    font: Theme.status
                    color: Theme.statusTextColor(panel.status)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                ConnectedClock {
                    id: clock
                    objectName: "clock"
                    visible: panel.status === TunnelStatus.Connected && connectedAt !== null
                    connectedAt: panel.status === TunnelStatus.Connected ? AppController.connectedAt : null
                    pixelSize: 16
                    weight: Font.Medium
                    color: Theme.green
                    Accessible.ignored: true
                }
            }
            Loader {
                objectName: "liveSpeed"
                active: panel.status === TunnelStatus.Connected
                visible: active
                sourceComponent: LiveSpeed {}
            }
        }
    }

    ConnectButton {
        objectName: "connectButton"
        Layout.fillWidth: true
        status: panel.status
        onClicked: panel.toggleTunnel()
    }

    QuietAction {
        objectName: "quietAction"
        Layout.alignment: Qt.AlignHCenter
        visible: panel.status === TunnelStatus.Connected || panel.status === TunnelStatus.Paused
        text: panel.status === TunnelStatus.Paused ? "断开连接" : "暂停"
        iconName: panel.status === TunnelStatus.Paused ? "power_settings_new" : "pause"
        onClicked: {
            if (panel.status === TunnelStatus.Paused)
                AppController.disconnectAsync().then(message => AppFrame.tell(message, panel))
            else
                panel._askPause()
        }
    }
}
