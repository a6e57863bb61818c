import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// A line shared: the QR code of its link, large enough for a camera, a warning that the code is the
// line itself, and its link to copy. Finishes with "copied" once the link is on the clipboard.
BottomSheet {
    id: sheet
    objectName: "shareSheet"
    // The line's row (name, link).
    required property var line

    Column {
        width: parent ? parent.width : 0
        spacing: 12
        bottomPadding: 8

        Label {
            objectName: "sheetTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * Theme.wideMargin
            horizontalAlignment: Text.AlignHCenter
            text: "分享「" + sheet.line.name + "」"
            font: Theme.sheetTitle
            color: Theme.onSurface
            elide: Text.ElideMiddle
        }
        // White in both themes, with room around: a camera needs the contrast and the quiet zone.
        Rectangle {
            visible: code.valid
            anchors.horizontalCenter: parent.horizontalCenter
            width: Theme.shareCodeSize + 16
            height: width
            radius: Theme.cardRadius
            color: "white"
            ShareCode {
                id: code
                objectName: "shareCode"
                anchors.centerIn: parent
                width: Theme.shareCodeSize
                height: width
                text: sheet.line.link
                Accessible.role: Accessible.Graphic
                Accessible.name: "线路二维码"
            }
        }
        Label {
            objectName: "tooLong"
            visible: !code.valid
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * Theme.wideMargin
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "链接太长，画不成二维码；可以复制链接分享。"
            font: Theme.bodySmall
            color: Theme.secondaryText
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Icon {
                name: "warning"
                size: 16
                color: Theme.danger
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "shareWarning"
                text: "扫这个码就能用这条线路，只给信任的人看。"
                font: Theme.small
                color: Theme.secondaryText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        DialogButton {
            objectName: "copyLink"
            anchors.horizontalCenter: parent.horizontalCenter
            leadingIcon: "content_copy"
            text: "复制链接"
            onClicked: {
                TextTools.setClipboardText(sheet.line.link)
                sheet.finish("copied")
            }
        }
    }
}
