import QtQuick
import Dorvika.App
import Dorvika.Controls

// Where new lines come from: finishes with "clipboard", "file" or "subscribe", or nothing when
// dismissed.
BottomSheet {
    id: sheet
    objectName: "importSheet"

    ListRow {
        objectName: "import:clipboard"
        leading: RowIcon { icon: "content_paste" }
        title: "从剪贴板导入"
        subtitle: "线路链接，或二维码截图"
        chevron: true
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
