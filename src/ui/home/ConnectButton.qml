import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// The big button of the connect panel; never disabled (while connecting a tap disconnects).
Pressable {
    id: button
    property int status: TunnelStatus.Disconnected

    readonly property bool quiet: status === TunnelStatus.Connected // connected: a calm button that disconnects

    implicitHeight: 48
    text: Format.buttonLabel(status)
    font: Theme.status
    focusRadius: height / 2 + 4

    background: Rectangle {
        radius: height / 2
        color: button.quiet ? Theme.buttonQuiet : Theme.brand
        opacity: button.status === TunnelStatus.Connecting ? 0.6 : 1
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: button.down ? 0.08 : 0
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8
            ProgressRing {
                objectName: "connectingRing"
                visible: button.status === TunnelStatus.Connecting
                running: visible
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: button.text
                font: Theme.status
                color: button.quiet ? Theme.onSurface : "white"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }
}
