pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// "我的线路": the subscriptions (each with its use, updated, renamed or removed with its lines) and
// every saved line in book order, with the imports (clipboard, file, subscription) and, per line,
// share, rename, a region set by hand (or back to automatic) and delete. All changes go to the
// controller.
PageScaffold {
    id: page
    objectName: "linesScreen"
    title: "我的线路"

    // The ways to bring lines, as a sheet: what an offer to import elsewhere opens (LineImport.open).
    function openImport() {
        AppFrame.sheet(importSheet).then(choice => {
            if (!AppFrame.alive(page))
                return
            if (choice === "clipboard")
                importClipboard()
            else if (choice === "file")
                chooseFile()
            else if (choice === "subscribe")
                addSubscription()
        })
    }

    function importClipboard() {
        LineImport.fromClipboard(page)
    }

    function chooseFile() {
        AppFrame.sheet(AppFrame.lineFileDialog).then(file => {
            if (file && AppFrame.alive(page))
                LineImport.fromFile(page, file)
        })
    }

    function addSubscription() {
        AppFrame.sheet(addSubscriptionDialog).then(added => {
            if (added && AppFrame.alive(page))
                AppFrame.showMessage("已添加订阅「" + added.name + "」，" + added.added + " 条线路")
        })
    }

    function updateAll() {
        if (updatingAll)
            return
        updatingAll = true
        AppController.updateSubscriptionsAsync().then(message => {
            if (!AppFrame.alive(page))
                return
            updatingAll = false
            AppFrame.showMessage(message !== "" ? message : "订阅都已更新")
        })
    }
    property bool updatingAll: false

    function openSubscription(subscription) {
        AppFrame.sheet(subscriptionSheet, { subscription: subscription }).then(choice => {
            if (!AppFrame.alive(page))
                return
            if (choice === "update")
                AppController.updateSubscriptionAsync(subscription.address).then(message => {
                    AppFrame.tell(message !== "" ? message : "「" + subscription.name + "」已更新", page)
                })
            else if (choice === "rename")
                AppFrame.sheet(renameDialog, { name: subscription.name }).then(name => {
                    if (typeof name === "string" && name !== "")
                        AppController.renameSubscriptionAsync(subscription.address, name)
                            .then(message => AppFrame.tell(message, page))
                })
            else if (choice === "delete")
                AppFrame.ask("删除这个订阅？", "「" + subscription.name + "」的 " + subscription.lineCount
                             + " 条线路会一起删除。", "取消", "删除", true).then(accepted => {
                    if (accepted)
                        AppController.removeSubscriptionAsync(subscription.address)
                            .then(message => AppFrame.tell(message, page))
                })
        })
    }

    function openActions(line) {
        AppFrame.sheet(actionsSheet, { title: line.name }).then(choice => {
            if (!AppFrame.alive(page))
                return
            if (choice === "share")
                AppFrame.sheet(shareSheet, { line: line }).then(done => {
                    if (done === "copied")
                        AppFrame.tell("链接已复制", page)
                })
            else if (choice === "rename")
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
    Component { id: shareSheet; ShareSheet {} }
    Component { id: importSheet; ImportSheet {} }
    Component { id: subscriptionSheet; SubscriptionSheet {} }
    Component { id: addSubscriptionDialog; AddSubscriptionDialog {} }
    // Links or a picture of a code on the clipboard.
    Shortcut {
        sequence: "Ctrl+V"
        onActivated: page.importClipboard()
    }

    actions: DialogButton {
        objectName: "importButton"
        leadingIcon: "add"
        text: "导入"
        font: Theme.quietAction
        onClicked: page.openImport()
    }

    // The subscriptions, and the hint while there is no line, stand above the lines' card and scroll
    // with it.
    Column {
        id: above

        // Only once there is one: 添加订阅 is among the import choices.
        Item {
            visible: AppController.subscriptions.count > 0
            width: parent.width
            height: subscriptionsLabel.height
            SectionLabel {
                id: subscriptionsLabel
                text: "订阅"
            }
            DialogButton {
                objectName: "updateAll"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                leadingIcon: "refresh"
                text: page.updatingAll ? "正在更新…" : "全部更新"
                enabled: !page.updatingAll
                font: Theme.quietAction
                onClicked: page.updateAll()
            }
        }
        GroupCard {
            visible: AppController.subscriptions.count > 0
            width: parent.width

            Repeater {
                model: AppController.subscriptions
                ListRow {
                    id: subscriptionRow
                    required property string address
                    required property string name
                    required property int lineCount
                    required property string usage
                    required property string failure
                    objectName: "subscription:" + address
                    leading: RowIcon { icon: "rss_feed" }
                    title: name
                    subtitle: failure !== "" ? "更新失败：" + failure
                                             : lineCount + " 条线路" + (usage !== "" ? " · " + usage : "")
                    subtitleColor: failure !== "" ? Theme.danger : Theme.secondaryText
                    chevron: true
                    onClicked: page.openSubscription({ address: address, name: name, lineCount: lineCount,
                                                      usage: usage, failure: failure })
                }
            }
            ListRow {
                objectName: "addSubscription"
                leading: RowIcon { icon: "add"; iconColor: Theme.primary }
                title: "添加订阅"
                titleColor: Theme.primary
                onClicked: page.addSubscription()
            }
        }

        SectionLabel {
            visible: AppController.subscriptions.count > 0
            text: "线路"
        }
        BodyText {
            objectName: "emptyHint"
            visible: AppController.lines.count === 0
            width: parent.width
            topPadding: Theme.wideMargin
            bottomPadding: Theme.wideMargin
            horizontalAlignment: Text.AlignHCenter
            prose: "还没有线路。\n复制线路链接后按 Ctrl+V，或点右上角「导入」。"
            balanced: true
            font: Theme.bodySmall
        }
    }

    CardList {
        objectName: "linesList"
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        above: above
        topSpace: AppController.subscriptions.count > 0 ? 0 : Theme.pageMargin / 2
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
            required property bool measurable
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
            trailing: LatencyMark {
                objectName: "latency"
                ms: row.latency
                measured: row.measured
                measurable: row.measurable
            }
            // The keyboard walking the rows brings each into sight.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
            onClicked: page.openActions({ name: row.name, link: row.link, cityId: row.cityId,
                                         placedByHand: row.placedByHand })
        }
    }
}
