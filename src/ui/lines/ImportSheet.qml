import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// Where new lines come from, and which links are read: finishes with "clipboard", "file" or
// "subscribe", or nothing when dismissed.
BottomSheet {
    id: sheet
    objectName: "importSheet"
    title: "导入线路"

    Column {
        x: Theme.wideMargin
        width: sheet.width - 2 * Theme.wideMargin
        topPadding: Theme.actionGap
        bottomPadding: Theme.actionGap
        spacing: Theme.actionGap

        Label {
            objectName: "title"
            text: "导入线路"
            font: Theme.sheetTitle
            color: Theme.onSurface
        }
        Label {
            objectName: "linkForms"
            width: parent.width
            text: "能读的分享链接：vless://、vmess://、trojan://、ss://、hysteria2:// 和 hy2://，一次可以好几条，每行一条。"
            font: Theme.caption
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * Theme.bodyLineHeight
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    ListRow {
        objectName: "import:clipboard"
        leading: RowIcon { icon: "content_paste" }
        title: "从剪贴板导入"
        subtitle: "线路链接，或二维码截图"
        onClicked: sheet.finish("clipboard")
    }
    ListRow {
        objectName: "import:file"
        leading: RowIcon { icon: "folder_open" }
        title: "从文件导入"
        subtitle: "线路链接文本、订阅内容或二维码图片"
        chevron: true
        onClicked: sheet.finish("file")
    }
    ListRow {
        objectName: "import:subscribe"
        leading: RowIcon { icon: "rss_feed" }
        title: "添加订阅"
        subtitle: "用订阅地址导入，之后自动更新"
        chevron: true
        onClicked: sheet.finish("subscribe")
    }
    Item { width: 1; height: 16 }
}
