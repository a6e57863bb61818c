import QtQuick
import Dorvika.App
import QtQuick.Controls

// Transient messages: floating at the bottom above the content and the tab bar, one at a time.
Item {
    id: host
    objectName: "toasts"
    property string text
    readonly property bool showing: timer.running

    function show(message) {
        text = message
        timer.restart()
    }

    anchors.fill: parent
    Connections {
        target: Navigator
        function onToastRequested(text) {
            host.show(text)
        }
    }

    Timer {
        id: timer
        interval: Theme.toastMs
    }

    Rectangle {
        id: bubble
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.toastBottomMargin
        width: Math.min(parent.width - 40, label.implicitWidth + 36)
        height: label.implicitHeight + 24
        radius: 16
        color: Theme.toastBackground
        visible: opacity > 0
        opacity: timer.running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.shortMs } }

        // Screen readers speak an alert when it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.text
        Accessible.ignored: !timer.running

        Label {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, host.width - 76)
            text: host.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: Theme.toastText
            Accessible.ignored: true
        }
    }
}
