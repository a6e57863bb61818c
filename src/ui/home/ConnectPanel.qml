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
    readonly property bool noLines: AppController.ready && AppController.lines.count === 0
    // A failure to explain, or a connection to describe.
    readonly property bool hasDetails: status === TunnelStatus.Connected
        || (status === TunnelStatus.Disconnected && AppController.message !== "")

    // The connect button's action: toggles, and says why when no connect could start.
    function toggleTunnel() {
        ConnectActions.toggle(panel)
    }

    // The connection's details while connected, else why the last connect failed.
    function openDetails() {
        if (status === TunnelStatus.Connected)
            AppFrame.sheet(AppFrame.connectionSheet, { speed: liveSpeed.item })
        else if (AppController.lastFailure)
            AppFrame.sheet(AppFrame.failureSheet, { failure: AppController.lastFailure })
    }

    function _askPause() {
        AppFrame.sheet(AppFrame.pauseSheet).then(minutes => {
            if (minutes)
                AppController.pauseAsync(minutes).then(message => AppFrame.tell(message, panel))
        })
    }

    // Where the status line begins, from the panel's top: the map card's fade is solid from there.
    readonly property real statusTop: texts.y + statusLine.y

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
            id: texts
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
                id: statusLine
                objectName: "statusLine"
                Layout.fillWidth: true
                // The status words; while connected the clock follows them.
                // A failure in short: its whole text is in the details.
                readonly property string words: Format.statusLine(panel.status, AppController.shortMessage,
                                                                  AppController.resumeAt)
                readonly property string text: words + (clock.visible ? clock.text : "")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                TapHandler {
                    enabled: panel.status === TunnelStatus.Connected
                    onTapped: panel.openDetails()
                }
                // Beside the clock the words are short and take their own width; alone they wrap
                // in the whole width (a width bound to a wrapping text's implicit width never settles).
                Label {
                    width: clock.visible ? undefined : parent.width
                    text: parent.words
                    font: Theme.status
                    color: Theme.statusTextColor(panel.status)
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    Accessible.ignored: true
                }
                ConnectedClock {
                    id: clock
                    objectName: "clock"
                    visible: panel.status === TunnelStatus.Connected && connectedAt !== null
                    connectedAt: panel.status === TunnelStatus.Connected ? AppController.connectedAt : null
                    pixelSize: 16
                    weight: Font.Medium
                    color: Theme.greenText
                    Accessible.ignored: true
                }
            }
            Loader {
                id: liveSpeed
                objectName: "liveSpeed"
                active: panel.status === TunnelStatus.Connected
                visible: active
                sourceComponent: LiveSpeed {}
            }
        }
        DialogButton {
            objectName: "detailsButton"
            Layout.alignment: Qt.AlignTop
            visible: panel.hasDetails
            text: "详情"
            font: Theme.quietAction
            onClicked: panel.openDetails()
        }
    }

    ConnectButton {
        objectName: "connectButton"
        Layout.fillWidth: true
        visible: !panel.noLines
        status: panel.status
        onClicked: panel.toggleTunnel()
    }

    // Made only while there is no line: an onboarded start has lines.
    Loader {
        Layout.fillWidth: true
        active: panel.noLines
        visible: active
        sourceComponent: FirstOffers {}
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
