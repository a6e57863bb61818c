import QtQuick
import Dorvika.App
import Dorvika.Controls

// What to do with one line: finishes with "share", "rename", "place" or "delete", or nothing when
// dismissed.
BottomSheet {
    id: sheet
    objectName: "lineActionsSheet"

    ListRow {
        objectName: "action:share"
        leading: RowIcon { icon: "qr_code_2" }
        title: "分享"
        chevron: true
        onClicked: sheet.finish("share")
    }
    ListRow {
        objectName: "action:rename"
        leading: RowIcon { icon: "edit" }
        title: "改名"
        chevron: true
        onClicked: sheet.finish("rename")
    }
    ListRow {
        objectName: "action:place"
        leading: RowIcon { icon: "place" }
        title: "设置地区"
        chevron: true
        onClicked: sheet.finish("place")
    }
    ListRow {
        objectName: "action:delete"
        leading: RowIcon { icon: "delete"; iconColor: Theme.danger }
        title: "删除"
        titleColor: Theme.danger
        chevron: true
        onClicked: sheet.finish("delete")
    }
    Item { width: 1; height: 16 }
}
