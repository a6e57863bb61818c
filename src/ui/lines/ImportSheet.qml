pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// How lines come in: which links are read, and the import from the clipboard. Finishes with
// "clipboard" when the user asks for it.
BottomSheet {
    id: sheet
    objectName: "importSheet"

    Column {
        x: Theme.wideMargin
        width: sheet.width - 2 * Theme.wideMargin
        topPadding: Theme.actionGap
        spacing: Theme.pageMargin

        Label {
            objectName: "title"
            text: "导入线路"
            font: Theme.sheetTitle
            color: Theme.onSurface
        }
        Label {
            objectName: "linkForms"
            width: parent.width
            text: "能读的分享链接：vless://、vmess://、trojan://、ss://、hysteria2:// 和 hy2://。"
                  + "先把链接复制下来（一次可以好几条，每行一条），再点下面的按钮。"
            font: Theme.caption
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * Theme.bodyLineHeight
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
        BrandButton {
            objectName: "importClipboard"
            width: parent.width
            height: Theme.formButtonHeight
            text: "从剪贴板导入"
            onClicked: sheet.finish("clipboard")
        }
    }
}
