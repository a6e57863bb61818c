import QtQuick
import Dorvika.App
import Dorvika.Controls

// What to do with one line: finishes with "rename", "place" or "delete", or nothing when dismissed.
BottomSheet {
    id: sheet
    objectName: "lineActionsSheet"

    MenuRow {
        objectName: "action:rename"
        leadingIcon: "edit"
        title: "改名"
        tappable: true
        onTapped: sheet.finish("rename")
    }
    MenuRow {
        objectName: "action:place"
        leadingIcon: "place"
        title: "设置地区"
        tappable: true
        onTapped: sheet.finish("place")
    }
    MenuRow {
        objectName: "action:delete"
        leadingIcon: "delete"
        leadingIconColor: Theme.danger
        title: "删除"
        titleColor: Theme.danger
        tappable: true
        onTapped: sheet.finish("delete")
    }
    Item { width: 1; height: 16 }
}
