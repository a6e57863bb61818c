import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.App
import Dorvika.Controls

// Shown while the kill switch's block holds with no tunnel up: after the core stopped for good, or
// left by a run that ended without lifting it. Connect again, or lift the block.
Rectangle {
    id: notice
    objectName: "blockNotice"
    implicitHeight: content.implicitHeight + 24
    radius: Theme.cardRadius
    color: Theme.card
    border.width: 1
    border.color: Qt.alpha(Theme.killSwitchColor, 0.5)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10
        Icon {
            name: "shield"
            size: 22
            color: Theme.killSwitchColor
        }
        Label {
            objectName: "blockNoticeText"
            Layout.fillWidth: true
            text: "断网保护还在挡着流量"
            font: Theme.listTitle
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        DialogButton {
            objectName: "blockNotice:连接"
            text: "连接"
            onClicked: ConnectActions.toggle(notice)
        }
        DialogButton {
            objectName: "blockNotice:解除"
            text: "解除"
            onClicked: DesktopLife.liftBlockAsync().then(message => AppFrame.tell(message, notice))
        }
    }
}
