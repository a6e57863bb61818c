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
    readonly property AppController controller: AppScope.controller
    // Shared with the closures of running actions, which must not act once the page has gone.
    readonly property var _life: ({ shown: true })
    Component.onDestruction: _life.shown = false

    function importClipboard() {
        const life = _life
        controller.importTextAsync(TextTools.clipboardText()).then(result => {
            if (!life.shown)
                return
            if (result.error !== "")
                AppFrame.showMessage(result.error)
            else
                AppFrame.showMessage(result.added < 1 ? "剪贴板里没有新的线路链接" : "已导入 " + result.added + " 条线路")
        })
    }

    // A change of a line that did not go through says why.
    function _tell(message) {
        if (message && _life.shown)
            AppFrame.showMessage(message)
    }

    function openActions(line) {
        const life = _life
        AppFrame.sheet(actionsSheet).then(choice => {
            if (!life.shown)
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
                controller.renameAsync(line.link, name).then(message => page._tell(message))
        })
    }

    function _place(line) {
        AppFrame.sheet(regionSheet, { line: line }).then(cityId => {
            if (typeof cityId === "string")
                controller.placeAsync(line.link, cityId).then(message => page._tell(message))
        })
    }

    function _delete(line) {
        AppFrame.ask("删除这条线路？", line.name, "取消", "删除", true).then(accepted => {
            if (accepted)
                controller.removeAsync(line.link).then(message => page._tell(message))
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
        visible: page.controller !== null && page.controller.lines.count === 0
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

    Flickable {
        objectName: "linesList"
        visible: !emptyHintVisible
        readonly property bool emptyHintVisible: page.controller === null || page.controller.lines.count === 0
        anchors.fill: parent
        contentHeight: card.height + Theme.pageMargin + Theme.listEndSpace
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        GroupCard {
            id: card
            x: Theme.pageMargin
            y: Theme.pageMargin / 2
            width: parent.width - 2 * Theme.pageMargin

            Repeater {
                model: page.controller ? page.controller.lines : null
                ListRow {
                    id: row
                    required property string name
                    required property string link
                    required property bool placedByHand
                    required property string cityId
                    required property string cityLabel
                    required property string countryCode
                    required property bool measured
                    required property var latency
                    readonly property var country: page.controller.countryOf(countryCode)
                    objectName: "line:" + link
                    rowHeight: Theme.placeRowHeight
                    leading: FlagBadge {
                        objectName: "badge"
                        country: row.country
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
                    onClicked: page.openActions({ name: row.name, link: row.link, cityId: row.cityId,
                                                 placedByHand: row.placedByHand })
                }
            }
        }
    }
}
