pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.App
import Dorvika.Controls

// The connection in use: the line, how it runs, its server, latency and time, this connection's
// traffic and the speeds of the last minute. Closes by itself when the connection ends.
BottomSheet {
    id: sheet
    objectName: "connectionSheet"
    // The connect panel's live speed, which samples the traffic; null before it is made.
    property LiveSpeed speed: null

    readonly property bool connected: AppController.status === TunnelStatus.Connected
    readonly property var line: AppController.activeLine
    readonly property var facts: line ? AppController.lineFacts(line.link) : null

    onConnectedChanged: if (!connected) finish(undefined)

    component Fact: RowLayout {
        id: fact
        required property string name
        required property string value
        width: parent ? parent.width : implicitWidth
        spacing: 12
        Label {
            text: fact.name
            font: Theme.caption
            color: Theme.secondaryText
        }
        Label {
            objectName: "fact:" + fact.name
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: fact.value
            font: Theme.caption
            color: Theme.onSurface
            elide: Text.ElideMiddle
        }
    }

    Column {
        x: Theme.wideMargin
        width: sheet.width - 2 * Theme.wideMargin
        topPadding: Theme.actionGap
        spacing: 10

        Label {
            objectName: "title"
            width: parent.width
            text: sheet.line ? sheet.line.name : ""
            font: Theme.sheetTitle
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Fact {
            name: "位置"
            value: sheet.line ? (sheet.line.cityLabel || "没认出地区") : ""
        }
        Fact {
            name: "协议"
            value: sheet.facts ? sheet.facts.protocol : "—"
        }
        Fact {
            name: "传输与加密"
            value: sheet.facts ? sheet.facts.transport + " · " + sheet.facts.security : "—"
        }
        Fact {
            name: "服务器"
            value: !sheet.facts ? "—"
                : (sheet.facts.host.indexOf(":") >= 0 ? "[" + sheet.facts.host + "]" : sheet.facts.host) + ":" + sheet.facts.port
        }
        Fact {
            name: "延迟"
            value: !sheet.line ? "" : Format.latencyWords(sheet.line.latency, sheet.line.measured) || "还没测速"
        }
        Fact {
            name: "连接于"
            value: AppController.connectedAt ? Qt.formatDateTime(AppController.connectedAt, "yyyy-MM-dd HH:mm:ss") : "—"
        }
        Fact {
            name: "本次流量"
            value: sheet.speed && sheet.speed.totals
                ? "下载 " + Format.sizeText(sheet.speed.totals.rx) + "，上传 " + Format.sizeText(sheet.speed.totals.tx)
                : "—"
        }
        Row {
            spacing: 16
            topPadding: 6
            Repeater {
                model: [{ text: "下载", color: Theme.primary }, { text: "上传", color: Theme.green }]
                Row {
                    id: key
                    required property var modelData
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 3
                        radius: 1.5
                        color: key.modelData.color
                    }
                    Label {
                        text: key.modelData.text
                        font: Theme.small
                        color: Theme.secondaryText
                    }
                }
            }
            Label {
                text: "最近 1 分钟"
                font: Theme.small
                color: Theme.secondaryText
            }
        }
        SpeedGraph {
            objectName: "speedGraph"
            width: parent.width
            height: 110
            samples: sheet.speed ? sheet.speed.history : []
        }
        Item { width: 1; height: 4 }
    }
}
