pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// "我的线路": every saved line in book order, with the import from the clipboard and, per line,
// rename, a region set by hand (or back to automatic) and delete. All changes go to the controller.
PageScaffold {
    id: page
    objectName: "linesScreen"
    title: "我的线路"

    function importClipboard() {
        AppController.importTextAsync(TextTools.clipboardText()).then(result => {
            if (!AppFrame.alive(page))
                return
            if (result.error !== "")
                AppFrame.showMessage(result.error)
            else
                AppFrame.showMessage(result.added < 1 ? "剪贴板里没有新的线路链接" : "已导入 " + result.added + " 条线路")
        })
    }

    function openActions(line) {
        AppFrame.sheet(actionsSheet).then(choice => {
            if (!AppFrame.alive(page))
                return
            if (choice === "rename")
                _rename(line)
            else if (choice === "place")
                _place(line)
            else if (choice === "delete")
                _delete(line)
        })
    }

    function _rename(line) {
        AppFrame.sheet(renameDialog, { name: line.name }).then(name => {
            if (typeof name === "string" && name !== "")
                AppController.renameAsync(line.link, name).then(message => AppFrame.tell(message, page))
        })
    }

    function _place(line) {
        AppFrame.sheet(regionSheet, { line: line }).then(cityId => {
            if (typeof cityId === "string")
                AppController.placeAsync(line.link, cityId).then(message => AppFrame.tell(message, page))
        })
    }

    function _delete(line) {
        AppFrame.ask("删除这条线路？", line.name, "取消", "删除", true).then(accepted => {
            if (accepted)
                AppController.removeAsync(line.link).then(message => AppFrame.tell(message, page))
        })
    }

    Component { id: actionsSheet; LineActionsSheet {} }
    Component { id: renameDialog; RenameDialog {} }
    Component { id: regionSheet; PlaceLineSheet {} }

    Shortcut {
        sequence: "Ctrl+V"
        onActivated: page.importClipboard()
    }

    actions: DialogButton {
        objectName: "importButton"
        leadingIcon: "content_paste"
        text: "从剪贴板导入"
        font: Theme.quietAction
        onClicked: page.importClipboard()
    }

    Label {
        objectName: "emptyHint"
        visible: AppController.lines.count === 0
        anchors.fill: parent
        padding: Theme.wideMargin
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: "还没有线路。\n先把线路链接复制下来，再点右上角「从剪贴板导入」。"
        font: Theme.bodySmall
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize * Theme.bodyLineHeight
        color: Theme.secondaryText
    }

    CardList {
        objectName: "linesList"
        visible: AppController.lines.count > 0
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        topSpace: Theme.pageMargin / 2
        endSpace: Theme.pageMargin / 2 + Theme.listEndSpace
        model: AppController.lines
        delegate: ListRow {
            id: row
            required property int index
            required property string name
            required property string link
            required property bool placedByHand
            required property string cityId
            required property string cityLabel
            required property string countryCode
            required property bool measured
            required property var latency
            objectName: "line:" + link
            x: Theme.pageMargin
            width: ListView.view.width - 2 * Theme.pageMargin
            cardPiece: true
            roundTop: index === 0
            roundBottom: index === ListView.view.count - 1
            rowHeight: Theme.placeRowHeight
            leading: FlagBadge {
                objectName: "badge"
                country: AppController.countryOf(row.countryCode)
                size: 22
            }
            title: name
            subtitle: cityId === "" ? "没认出地区 · 点这里设置"
                                    : cityLabel + (placedByHand ? "" : "（自动识别）")
            trailing: SignalBars {
                objectName: "bars"
                ms: row.latency
                measured: row.measured
            }
            // The keyboard walking the rows brings each into sight.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
            onClicked: page.openActions({ name: row.name, link: row.link, cityId: row.cityId,
                                         placedByHand: row.placedByHand })
        }
    }
}
