import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// One transient message at a time, floating at the bottom above the content and the tab bar; a newer
// message replaces the one shown. Announced to assistive technology as an alert.
Item {
    id: host
    property int duration: Theme.messageDuration
    readonly property bool shown: bubble.visible

    function show(text) {
        bubble.Accessible.name = text
        label.text = Format.keepTogether(text)
        bubble.visible = true
        timer.restart()
    }

    anchors.fill: parent
    z: 1000

    Component.onCompleted: AppFrame.messages = host
    Component.onDestruction: if (AppFrame.messages === host) AppFrame.messages = null

    Timer {
        id: timer
        interval: host.duration
        onTriggered: bubble.visible = false
    }

    Rectangle {
        id: bubble
        objectName: "message"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.tabBarBottomInset + Theme.tabBarHeight + Theme.messageGap
        width: Math.min(parent.width - 2 * Theme.wideMargin, label.implicitWidth + 2 * Theme.pageMargin)
        height: label.implicitHeight + 2 * Theme.messagePadding
        radius: Theme.messageRadius
        color: Theme.messageFill

        Accessible.role: Accessible.AlertMessage

        Label {
            id: label
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.pageMargin
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Theme.caption
            color: Theme.messageText
            Accessible.ignored: true
        }
    }
}
