import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// The core lacks the right to open its TUN device: "授权" has the helper grant it (one administrator
// authentication). Finishes with true once granted; a refusal stays on the sheet, in full.
BottomSheet {
    id: sheet
    objectName: "coreRightsSheet"
    property string refusal: ""
    property bool granting: false

    function _grant() {
        granting = true
        refusal = ""
        DesktopLife.grantCoreRightsAsync().then(message => {
            if (!AppFrame.alive(sheet))
                return
            granting = false
            if (message === "")
                sheet.finish(true)
            else
                sheet.refusal = message
        })
    }

    Column {
        x: Theme.wideMargin
        width: sheet.width - 2 * Theme.wideMargin
        topPadding: Theme.actionGap
        spacing: Theme.pageMargin

        Row {
            spacing: 14
            IconTile {
                icon: "admin_panel_settings"
                color: Theme.killSwitchColor
                size: 44
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: "连接内核需要网络权限"
                font: Theme.sheetTitle
                color: Theme.onSurface
            }
        }
        Label {
            objectName: "explanation"
            width: parent.width
            text: "连接内核要在这台电脑上建一块虚拟网卡，才能让流量走线路，这需要网络权限（CAP_NET_ADMIN）。点「授权」后输入一次管理员密码就行，以后不用再问。"
            font: Theme.caption
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * Theme.bodyLineHeight
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "refusal"
            visible: sheet.refusal !== ""
            width: parent.width
            text: sheet.refusal
            font: Theme.caption
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * Theme.bodyLineHeight
            color: Theme.danger
            wrapMode: Text.Wrap
        }
        BrandButton {
            objectName: "grantButton"
            width: parent.width
            height: Theme.formButtonHeight
            text: "授权"
            busy: sheet.granting
            onClicked: if (!sheet.granting) sheet._grant()
        }
    }
}
