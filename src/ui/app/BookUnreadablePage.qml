import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.App
import Dorvika.Controls

// Shown instead of everything else while the saved lines cannot be read: says which file and why,
// and tries again on request. The file is never written over meanwhile.
Rectangle {
    id: page

    color: Theme.background

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 28
        spacing: 14

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "\ue002" // warning
            font.family: Theme.iconFamily
            font.pixelSize: 44
            color: Theme.amber
            Accessible.ignored: true
        }
        Label {
            objectName: "unreadableTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "读不出已保存的线路"
            font: Theme.lineTitle
            color: Theme.onSurface
        }
        BodyText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            prose: "Brassvane 没有改动这个文件。请检查它的权限或位置，然后重试。"
            balanced: true
            font: Theme.caption
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 6
            implicitHeight: details.implicitHeight + 28
            radius: Theme.cardRadius
            color: Theme.card

            ColumnLayout {
                id: details
                anchors.fill: parent
                anchors.margins: 14
                spacing: 6
                Label {
                    text: "文件"
                    font: Theme.small
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "unreadableFile"
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    text: AppController.loadFailureFile || "lines.json"
                    font: Theme.caption
                    color: Theme.onSurface
                }
                Label {
                    Layout.topMargin: 6
                    text: "原因"
                    font: Theme.small
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "unreadableReason"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: AppController.loadFailureReason
                    font: Theme.caption
                    color: Theme.onSurface
                }
            }
        }
        BrandButton {
            objectName: "retry"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: "重试"
            onClicked: AppController.start()
        }
    }
}
