import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.Controls

// Said before any connect: the proxy core is not in its folder, where it goes, and the README's
// section on it when this installation has the README.
Rectangle {
    id: card
    objectName: "missingCore"

    implicitHeight: content.implicitHeight + 28
    radius: Theme.cardRadius
    color: Theme.card

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignTop
            name: "warning"
            size: 22
            color: Theme.amber
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: "没有找到连接内核"
                font: Theme.listTitle
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: AppController.missingCore
                font: Theme.listSubtitle
                color: Theme.secondaryText
                wrapMode: Text.WrapAnywhere
            }
            DialogButton {
                objectName: "coreHelp"
                Layout.leftMargin: -8
                visible: AppController.coreHelp !== ""
                text: "README：怎样放好内核"
                chevron: true
                onClicked: AppController.openCoreHelpAsync().then(opened => {
                    if (!opened)
                        AppFrame.tell("打不开 README，请自己打开 " + AppController.coreHelp, card)
                })
            }
        }
    }
}
