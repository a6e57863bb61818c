import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.App
import Dorvika.Controls

// In the connect button's place while the book holds no line: the two ways to get lines, an
// account (new ones come with a trial) and lines of one's own from their links.
RowLayout {
    id: offers
    objectName: "firstOffers"

    function openAccount() {
        if (AppController.signedIn)
            AppFrame.push(AppFrame.accountPage)
        else
            AppFrame.push(AppFrame.signInPage, { startWithRegister: true })
    }

    function openImport() {
        LineImport.open()
    }

    spacing: 10

    Pressable {
        id: account
        objectName: "offerAccount"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: Theme.buttonHeight
        text: AppController.signedIn ? "查看账号" : "登录 / 注册"
        Accessible.description: AppController.signedIn ? "" : "注册送 7 天"
        focusRadius: height / 2 + 4
        onClicked: offers.openAccount()
        background: Rectangle {
            radius: height / 2
            color: account.down ? Qt.darker(Theme.brand, 1.1) : Theme.brand
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: account.text
                    font: Theme.status
                    color: Theme.brandText
                    Accessible.ignored: true
                }
                Label {
                    objectName: "trial"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: text !== ""
                    text: account.Accessible.description
                    font: Theme.small
                    color: Theme.brandText
                    Accessible.ignored: true
                }
            }
        }
    }

    Pressable {
        id: lines
        objectName: "offerImport"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: Theme.buttonHeight
        text: "导入线路"
        focusRadius: height / 2 + 4
        onClicked: offers.openImport()
        background: Rectangle {
            radius: height / 2
            color: Theme.buttonQuiet
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "black"
                opacity: lines.down ? Theme.pressedOpacity : 0
            }
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: size
                    name: "link"
                    size: 20
                    color: Theme.onSurface
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: lines.text
                    font: Theme.status
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
            }
        }
    }
}
