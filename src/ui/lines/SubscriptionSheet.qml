import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// What to do with one subscription: finishes with "update", "rename" or "delete", or nothing when
// dismissed. Its name, address and what the provider says of its use stand above.
BottomSheet {
    id: sheet
    objectName: "subscriptionSheet"
    // The subscription's row (address, name, lineCount, usage, failure).
    required property var subscription

    Column {
        width: parent ? parent.width : 0
        leftPadding: Theme.wideMargin
        rightPadding: Theme.wideMargin
        bottomPadding: 8
        spacing: 4
        Label {
            objectName: "sheetTitle"
            width: parent.width - parent.leftPadding - parent.rightPadding
            text: sheet.subscription.name
            font: Theme.appBarTitle
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Label {
            objectName: "sheetAddress"
            width: parent.width - parent.leftPadding - parent.rightPadding
            text: sheet.subscription.address
            font: Theme.small
            color: Theme.secondaryText
            elide: Text.ElideMiddle
        }
    }
    ListRow {
        objectName: "action:update"
        leading: RowIcon { icon: "refresh" }
        title: "立即更新"
        chevron: true
        onClicked: sheet.finish("update")
    }
    ListRow {
        objectName: "action:rename"
        leading: RowIcon { icon: "edit" }
        title: "改名"
        chevron: true
        onClicked: sheet.finish("rename")
    }
    ListRow {
        objectName: "action:delete"
        leading: RowIcon { icon: "delete"; iconColor: Theme.danger }
        title: "删除订阅"
        titleColor: Theme.danger
        chevron: true
        onClicked: sheet.finish("delete")
    }
    Item { width: 1; height: 16 }
}
