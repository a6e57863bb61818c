import QtQuick
import QtTest
import QtQuick.Templates as T
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The lines page from the settings page, against a real controller over an in-memory platform
// controller; the clipboard is the real one.
ThemedTestCase {
    id: testCase
    name: "Lines"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string tokyo: "vless://id@127.0.0.1:9#东京 01"
    readonly property string osaka: "vless://id@127.0.0.2:9#大阪 01"
    readonly property string unplaced: "vless://id@127.0.0.3:9#Atlantis"
    readonly property string nothingNew: "剪贴板里没有新的线路链接"

    function init() {
        Fixture.setClipboard("")
    }

    // The app over a book of links (each named after its fragment), with the lines page open; the
    // panel (Fixture.panel()) serves its subscriptions.
    function linesPageWith(links, panel) {
        const line = link => ({ name: link.split("#")[1], link: link })
        const controller = Fixture.controller(JSON.stringify({ onboarded: true, lines: links.map(line) }), false,
                                              panel ?? null)
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "smartRouting") !== null)
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "menu:我的线路") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        mouseClick(findChild(app, "menu:我的线路"))
        tryVerify(() => findChild(app, "linesScreen") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        return app
    }

    function popupChild(name) {
        return findChild(T.Overlay.overlay, name)
    }

    // Waits for the named sheet or dialog of the app to be there.
    function shownPopup(app, name) {
        let popup = null
        tryVerify(() => (popup = findChild(app, name)) !== null)
        tryCompare(popup, "opened", true)
        return popup
    }

    function rowOf(app, link) {
        return findChild(findChild(app, "linesScreen"), "line:" + link)
    }

    // A measured line says its milliseconds beside its bars; one that did not answer says 连不上 in red.
    function test_rows_show_the_latency_in_milliseconds() {
        const panel = Fixture.panel()
        const answering = "vless://id@" + panel.url("/").split("/")[2] + "#东京01"
        const closed = "vless://id@127.0.0.1:9#大阪01"
        const app = linesPageWith([answering, closed])
        AppController.measureAsync()
        tryVerify(() => AppController.measured(answering) && AppController.measured(closed), 10000)
        const words = link => findChild(findChild(rowOf(app, link), "latency"), "words")
        tryVerify(() => /^\d+ ms$/.test(words(answering).text))
        verify(words(answering).visible)
        compare(words(answering).color, Theme.secondaryText)
        tryCompare(words(closed), "text", "连不上")
        compare(words(closed).color, Theme.danger)
    }

    function subtitleOf(app, link) {
        const subtitle = findChild(rowOf(app, link), "subtitle")
        return subtitle.visible ? subtitle.text : ""
    }

    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    // Opens the actions sheet of a line and picks one of its actions. The sheet is titled with the
    // line's name; its actions lead nowhere else, so they have no chevron.
    function chooseAction(app, link, action) {
        const name = rowOf(app, link).title
        mouseClick(rowOf(app, link))
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "lineActionsSheet")) !== null)
        tryCompare(sheet, "position", 1)
        compare(findChild(sheet.contentItem, "sheetTitle").text, name)
        for (const each of ["rename", "place", "delete"])
            compare(findChild(findChild(sheet.contentItem, "action:" + each), "chevron"), null)
        mouseClick(findChild(sheet.contentItem, "action:" + action))
        tryVerify(() => findChild(app, "lineActionsSheet") === null)
    }

    // Opens the import choices from the page's 导入 button and picks one.
    function chooseImport(app, choice) {
        mouseClick(findChild(findChild(app, "linesScreen"), "importButton"))
        const sheet = shownPopup(app, "importSheet")
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "import:" + choice))
        tryVerify(() => findChild(app, "importSheet") === null)
    }

    function subscriptionRow(app, address) {
        return findChild(findChild(app, "linesScreen"), "subscription:" + address)
    }

    function lineNames(app) {
        const names = []
        for (let i = 0; i < AppController.lines.count; ++i)
            names.push(AppController.lines.get(i).name)
        return names
    }

    function test_import_data() {
        // Share links end at white space: these links hold none.
        const known1 = "vless://id@127.0.0.1:9#Tokyo-01"
        const known2 = "vless://id@127.0.0.2:9#Osaka-01"
        const fresh1 = "vless://id@127.0.0.4:9#新线1"
        const fresh2 = "vless://id@127.0.0.5:9#新线2"
        return [
            { tag: "two new and one known, by the button", book: [known1],
              clipboard: [fresh1, known1, fresh2].join("\n"), via: "button", message: "已导入 2 条线路", count: 3 },
            { tag: "into an empty book, by Ctrl+V", book: [], clipboard: fresh1, via: "keys",
              message: "已导入 1 条线路", count: 1 },
            { tag: "empty clipboard", book: [known1], clipboard: "", via: "button", message: nothingNew, count: 1 },
            { tag: "only known links, over accessibility", book: [known1, known2], clipboard: known2 + " " + known1,
              via: "access", message: nothingNew, count: 2 },
        ]
    }

    function test_import(data) {
        const app = linesPageWith(data.book)
        const page = findChild(app, "linesScreen")
        const button = findChild(page, "importButton")
        verify(button.visible)
        compare(button.Accessible.name, "导入")
        compare(findChild(page, "emptyHint").visible, data.book.length === 0)
        Fixture.setClipboard(data.clipboard)
        if (data.via === "button") {
            chooseImport(app, "clipboard")
        } else if (data.via === "keys") {
            keySequence(StandardKey.Paste)
        } else {
            button.Accessible.pressAction()
            const sheet = shownPopup(app, "importSheet")
            findChild(sheet.contentItem, "import:clipboard").Accessible.pressAction()
        }
        tryCompare(AppController.lines, "count", data.count)
        tryVerify(() => messageText(app) === data.message)
        compare(findChild(page, "emptyHint").visible, false)
    }

    // Pictures of a code on the clipboard and files of every kind come in through the same messages.
    function test_import_pictures_and_files_data() {
        const fresh = "vless://id@127.0.0.4:9#新线1"
        const second = "trojan://pw@127.0.0.5:443#新线2"
        const known = "vless://id@127.0.0.8:9#Known-08" // share links end at white space: none here
        return [
            { known: known, tag: "a code on the clipboard, by Ctrl+V", clipboardCode: fresh, message: "已导入 1 条线路", count: 3 },
            { known: known, tag: "a picture without a code on the clipboard", clipboardCode: "", message: "图片里没有找到二维码", count: 2 },
            { known: known, tag: "a code on the clipboard beside text without links", clipboardCode: fresh,
              clipboardText: "https://example.com/code.png", message: "已导入 1 条线路", count: 3 },
            { known: known, tag: "a dropped file", drop: { hasUrls: true, urls: ["links.txt"], hasText: true, text: "x" },
              file: ["links.txt", fresh + "\n" + second + "\n"], message: "已导入 2 条线路", count: 4 },
            { known: known, tag: "dropped text", drop: { hasUrls: false, hasText: true, text: "看这个 " + fresh },
              message: "已导入 1 条线路", count: 3 },
            { known: known, tag: "a text file of links", file: ["links.txt", fresh + "\n" + second + "\n"], message: "已导入 2 条线路",
              count: 4 },
            { known: known, tag: "a base64 subscription body", file: ["sub.txt", Qt.btoa(fresh + "\n")], message: "已导入 1 条线路", count: 3 },
            { known: known, tag: "a picture of a code", code: ["code.png", fresh], message: "已导入 1 条线路", count: 3 },
            { known: known, tag: "a file without links", file: ["notes.txt", "你好"], message: "文件里没有线路链接", count: 2 },
            { known: known, tag: "only known links", file: ["known.txt", known + "\n" + known], message: "文件里没有新的线路", count: 2 },
        ]
    }

    function test_import_pictures_and_files(data) {
        const app = linesPageWith([tokyo, data.known])
        const page = findChild(app, "linesScreen")
        if (data.clipboardCode !== undefined) {
            Fixture.setClipboardPicture(data.clipboardCode, data.clipboardText ?? "")
            keySequence(StandardKey.Paste)
        } else if (data.drop) {
            const drop = Object.assign({}, data.drop)
            if (data.file)
                drop.urls = [Fixture.writeFile(data.file[0], data.file[1])]
            LineImport.fromDrop(page, drop)
        } else {
            const url = data.file ? Fixture.writeFile(data.file[0], data.file[1])
                                  : Fixture.writeCodePicture(data.code[0], data.code[1])
            // What the file chooser and a drop on the window hand over.
            LineImport.fromFile(page, url)
        }
        tryVerify(() => messageText(app) === data.message)
        compare(AppController.lines.count, data.count)
    }

    // A subscription added by its address over TLS: its row shows its lines and use; a refused
    // address keeps the dialog open with the reason; a failed update says why on the row; rename;
    // removal asks first and takes its lines.
    function test_subscriptions() {
        const panel = Fixture.panel()
        const first = "vless://id@127.0.0.6:9#订阅 东京"
        const second = "trojan://pw@127.0.0.7:443#订阅 大阪"
        panel.answer("/sub/a", 200, Qt.btoa(first + "\n" + second + "\n"),
                     { "profile-title": "机场", "subscription-userinfo": "upload=0; download=40050570035; total=214748364800" })
        const app = linesPageWith([tokyo], panel)
        const page = findChild(app, "linesScreen")
        compare(findChild(page, "addSubscription").visible, false)

        // http is refused, and the dialog stays with the reason under the field.
        chooseImport(app, "subscribe")
        let dialog = shownPopup(app, "addSubscriptionDialog")
        const field = popupChild("addressField")
        tryCompare(field, "activeFocus", true)
        field.text = panel.url("/sub/a").replace("https:", "http:")
        mouseClick(popupChild("add"))
        tryVerify(() => popupChild("subscriptionError").visible)
        verify(popupChild("subscriptionError").text !== "")
        compare(dialog.opened, true)
        compare(AppController.subscriptions.count, 0)

        const address = panel.url("/sub/a")
        field.text = address
        mouseClick(popupChild("add"))
        tryVerify(() => findChild(app, "addSubscriptionDialog") === null)
        tryVerify(() => messageText(app) === "已添加订阅「机场」，2 条线路")
        compare(AppController.lines.count, 3)
        let row = subscriptionRow(app, address)
        compare(row.title, "机场")
        compare(row.subtitle, "2 条线路 · 已用 37.3 GB / 200 GB")
        verify(findChild(page, "updateAll").visible)
        verify(findChild(page, "addSubscription").visible)

        // A failed update keeps the lines and says why on the row until one goes through.
        panel.answer("/sub/a", 503, "")
        mouseClick(row)
        let sheet = shownPopup(app, "subscriptionSheet")
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "action:update"))
        tryVerify(() => row.subtitle.startsWith("更新失败："))
        compare(row.subtitleColor, Theme.danger)
        tryVerify(() => messageText(app) === row.subtitle.slice("更新失败：".length))
        compare(AppController.lines.count, 3)
        panel.answer("/sub/a", 200, Qt.btoa(second + "\n"), { "profile-title": "机场" })
        mouseClick(findChild(page, "updateAll"))
        tryVerify(() => messageText(app) === "订阅都已更新")
        compare(row.subtitle, "1 条线路")
        compare(AppController.lines.count, 2)

        // Rename.
        mouseClick(row)
        sheet = shownPopup(app, "subscriptionSheet")
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "action:rename"))
        shownPopup(app, "renameDialog")
        popupChild("nameField").text = "工作用"
        mouseClick(popupChild("save"))
        tryCompare(row, "title", "工作用")

        // Removing asks, naming how many lines go with it.
        mouseClick(row)
        sheet = shownPopup(app, "subscriptionSheet")
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "action:delete"))
        tryVerify(() => popupChild("accept") !== null && popupChild("accept").visible)
        compare(findChild(T.Overlay.overlay, "confirmText").Accessible.name, "「工作用」的 1 条线路会一起删除。")
        mouseClick(popupChild("accept"))
        tryCompare(AppController.subscriptions, "count", 0)
        compare(lineNames(app), ["东京 01"])
    }

    // A line's code, as the share sheet draws it, reads back to its link; the link can be copied.
    function test_share_shows_the_code_of_the_link() {
        const vmess = "vmess://eyJ2IjoiMiIsInBzIjoi5Lic5LqsIDAxIiwiYWRkIjoiMTI3LjAuMC4xIiwicG9ydCI6IjQ0MyIsImlkIjoi"
                   + "MGI4ZTZmNWMtN2QxZS00YzM2LTlhNWEtN2MyZjFlM2Q0YjAwIiwibmV0Ijoid3MiLCJwYXRoIjoiL3JheSIsInRscyI6InRscyJ9"
        for (const link of [tokyo, vmess]) {
            const app = linesPageWith([link])
            const shown = AppController.lines.get(0)
            chooseAction(app, link, "share")
            const sheet = shownPopup(app, "shareSheet")
            tryCompare(sheet, "position", 1)
            const code = findChild(sheet.contentItem, "shareCode")
            verify(code.valid)
            waitForRendering(code)
            compare(Fixture.readCode(code), link)
            compare(findChild(sheet.contentItem, "shareWarning").text, "扫这个码就能用这条线路，只给信任的人看。")
            Fixture.setClipboard("")
            mouseClick(findChild(sheet.contentItem, "copyLink"))
            tryVerify(() => findChild(app, "shareSheet") === null)
            compare(TextTools.clipboardText(), link)
            tryVerify(() => messageText(app) === "链接已复制")
            verify(shown.name !== "")
        }

        // A link longer than a code holds says so, and still copies.
        const huge = "vless://id@127.0.0.1:9?path=" + "a".repeat(3000) + "#Huge"
        const app = linesPageWith([huge])
        chooseAction(app, huge, "share")
        const sheet = shownPopup(app, "shareSheet")
        verify(!findChild(sheet.contentItem, "shareCode").valid)
        verify(findChild(sheet.contentItem, "tooLong").visible)
        compare(findChild(sheet.contentItem, "copyLink").visible, true)
    }

    // An offer to bring lines elsewhere opens the lines page with its import choices.
    function test_the_import_choices_open_from_elsewhere() {
        const controller = Fixture.controller(JSON.stringify({ onboarded: true, lines: [] }))
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        verify(LineImport.open() !== null)
        tryVerify(() => findChild(app, "linesScreen") !== null)
        tryCompare(shownPopup(app, "importSheet"), "position", 1)
        compare(findChild(findChild(app, "importSheet").contentItem, "import:subscribe").Accessible.name, "添加订阅")
    }

    // A Hysteria2 line (QUIC over UDP) cannot be timed by a TCP handshake: it says so instead of
    // waiting or showing as dead.
    function test_lines_the_probe_cannot_time() {
        const quic = "hy2://pw@127.0.0.1:9#大阪 Hy2"
        const app = linesPageWith([tokyo, quic])
        AppController.measureAsync()
        tryCompare(AppController, "measuring", false)
        tryVerify(() => AppController.measured(tokyo))
        compare(findChild(rowOf(app, tokyo), "bars").Accessible.name, "连不上")
        compare(findChild(rowOf(app, quic), "bars").Accessible.name, "无法测速")
        compare(findChild(rowOf(app, quic), "bars").lit, 0)
    }

    function test_rename_data() {
        const family = "👨‍👩‍👧"
        const flag = "🇯🇵"
        return [
            { tag: "new name, trimmed", typed: "  新名字 ", save: true, name: "新名字", counter: "6/40" },
            { tag: "only spaces change nothing", typed: "   ", save: true, name: "东京 01", counter: "3/40" },
            { tag: "cancel changes nothing", typed: "别的", save: false, name: "东京 01", counter: "2/40" },
            // 40 flags are 160 code units but 40 symbols: all stay.
            { tag: "forty flags", typed: flag.repeat(40), save: true, name: flag.repeat(40), counter: "40/40" },
            // Past 40 symbols the rest is cut, an emoji family counting as one.
            { tag: "cut after forty symbols", typed: "a".repeat(38) + family + flag + "bc", save: true,
              name: "a".repeat(38) + family + flag, counter: "40/40" },
        ]
    }

    function test_rename(data) {
        const app = linesPageWith([tokyo])
        chooseAction(app, tokyo, "rename")
        const dialog = shownPopup(app, "renameDialog")
        const field = popupChild("nameField")
        tryCompare(field, "activeFocus", true)
        compare(field.text, "东京 01")
        compare(popupChild("counter").text, "5/40")
        field.text = data.typed
        compare(popupChild("counter").text, data.counter)
        mouseClick(popupChild(data.save ? "save" : "cancel"))
        tryVerify(() => findChild(app, "renameDialog") === null)
        tryVerify(() => AppController.lines.get(0).name === data.name)
        compare(findChild(rowOf(app, tokyo), "title").text, data.name)
    }

    function test_region_sheet_sets_and_clears_the_place() {
        const app = linesPageWith([tokyo, unplaced])
        const tokyoLabel = AppController.catalogueCities().find(city => city.id === "jp-tokyo").label
        compare(subtitleOf(app, tokyo), tokyoLabel + "（自动识别）")
        compare(findChild(rowOf(app, tokyo), "badge").content, "flag")

        // Automatic is selected; choosing Tokyo places the line by hand.
        chooseAction(app, tokyo, "place")
        let sheet = shownPopup(app, "regionSheet")
        tryCompare(sheet, "position", 1)
        compare(findChild(sheet.contentItem, "sheetTitle").text, rowOf(app, tokyo).title)
        compare(findChild(sheet.contentItem, "sheetSubtitle").text, "设置地区")
        verify(sheet.height <= 0.7 * T.Overlay.overlay.height)
        compare(findChild(sheet.contentItem, "region:auto").subtitle, "东京")
        compare(findChild(sheet.contentItem, "region:auto").selected, true)
        compare(AppController.catalogueCities().map(city => findChild(sheet.contentItem, "region:" + city.id) !== null)
                    .indexOf(false), -1)
        mouseClick(findChild(sheet.contentItem, "region:jp-tokyo"))
        tryVerify(() => AppController.lines.get(0).placedByHand)
        compare(AppController.lines.get(0).cityId, "jp-tokyo")
        compare(subtitleOf(app, tokyo), tokyoLabel)

        // Now Tokyo is the selected row; a dismissal changes nothing; automatic brings the suffix back.
        chooseAction(app, tokyo, "place")
        sheet = shownPopup(app, "regionSheet")
        tryCompare(sheet, "position", 1)
        compare(findChild(sheet.contentItem, "region:jp-tokyo").selected, true)
        compare(findChild(sheet.contentItem, "region:auto").selected, false)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "regionSheet") === null)
        compare(AppController.lines.get(0).placedByHand, true)
        chooseAction(app, tokyo, "place")
        sheet = shownPopup(app, "regionSheet")
        tryCompare(sheet, "position", 1)
        findChild(sheet.contentItem, "region:auto").Accessible.pressAction()
        tryVerify(() => !AppController.lines.get(0).placedByHand)
        compare(subtitleOf(app, tokyo), tokyoLabel + "（自动识别）")

        // A name that matches nothing: no flag, the hint, and the sheet says so.
        compare(subtitleOf(app, unplaced), "没认出地区 · 点这里设置")
        compare(findChild(rowOf(app, unplaced), "badge").content, "unknown")
        chooseAction(app, unplaced, "place")
        sheet = shownPopup(app, "regionSheet")
        compare(findChild(sheet.contentItem, "region:auto").subtitle, "从名字里认不出")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "regionSheet") === null)
    }

    function test_delete_asks_first_data() {
        return [
            { tag: "cancel", answer: () => mouseClick(popupChild("cancel")), names: ["东京 01", "大阪 01"] },
            { tag: "dismiss", answer: () => keyClick(Qt.Key_Escape), names: ["东京 01", "大阪 01"] },
            { tag: "delete", answer: () => mouseClick(popupChild("accept")), names: ["大阪 01"] },
        ]
    }

    function test_delete_asks_first(data) {
        const app = linesPageWith([tokyo, osaka])
        chooseAction(app, tokyo, "delete")
        tryVerify(() => popupChild("accept") !== null && popupChild("accept").visible)
        waitForRendering(popupChild("accept"))
        compare(popupChild("accept").text, "删除")
        data.answer()
        tryVerify(() => popupChild("accept") === null)
        tryVerify(() => AppController.lines.count === data.names.length)
        compare(lineNames(app), data.names)
    }

    function test_pictures(data) {
        pictureIn(data)
        const empty = linesPageWith([])
        picture(empty, "lines-empty")
        const app = linesPageWith([tokyo, osaka, unplaced])
        tryCompare(AppController, "measuring", false)
        AppController.placeAsync(osaka, "jp-osaka")
        tryVerify(() => AppController.lines.get(1).placedByHand)
        picture(app, "lines-page")
        mouseClick(rowOf(app, tokyo))
        tryCompare(shownPopup(app, "lineActionsSheet"), "position", 1)
        picture(app, "lines-actions")
        mouseClick(findChild(findChild(app, "lineActionsSheet").contentItem, "action:place"))
        tryCompare(shownPopup(app, "regionSheet"), "position", 1)
        picture(app, "lines-region")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "regionSheet") === null)
        chooseAction(app, tokyo, "rename")
        shownPopup(app, "renameDialog")
        picture(app, "lines-rename")
        mouseClick(popupChild("cancel"))
        tryVerify(() => findChild(app, "renameDialog") === null)
        chooseAction(app, tokyo, "delete")
        tryVerify(() => popupChild("accept") !== null)
        picture(app, "lines-delete")
        mouseClick(popupChild("cancel"))
        tryVerify(() => popupChild("accept") === null)
        chooseAction(app, tokyo, "share")
        tryCompare(shownPopup(app, "shareSheet"), "position", 1)
        picture(app, "lines-share")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "shareSheet") === null)
        mouseClick(findChild(findChild(app, "linesScreen"), "importButton"))
        tryCompare(shownPopup(app, "importSheet"), "position", 1)
        picture(app, "lines-import")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "importSheet") === null)
        chooseImport(app, "subscribe")
        shownPopup(app, "addSubscriptionDialog")
        popupChild("addressField").text = "http://example.com/sub"
        mouseClick(popupChild("add"))
        tryVerify(() => popupChild("subscriptionError").visible)
        picture(app, "lines-add-subscription")
        mouseClick(popupChild("cancel"))
        tryVerify(() => findChild(app, "addSubscriptionDialog") === null)

        const panel = Fixture.panel()
        panel.answer("/pictures", 200, Qt.btoa(["vless://id@127.0.0.9:9#Singapore-01", "trojan://pw@127.0.0.10:443#Los%20Angeles-02",
                                                "hy2://pw@127.0.0.11:443#Tokyo-Hy2"].join("\n")),
                     { "profile-title": "机场", "subscription-userinfo": "upload=0; download=40050570035; total=214748364800; expire=1799928000" })
        const withSubscription = linesPageWith([tokyo], panel)
        AppController.subscribeAsync(panel.url("/pictures"))
        tryCompare(AppController.subscriptions, "count", 1)
        tryCompare(AppController, "measuring", false)
        picture(withSubscription, "lines-subscription")
        mouseClick(subscriptionRow(withSubscription, panel.url("/pictures")))
        tryCompare(shownPopup(withSubscription, "subscriptionSheet"), "position", 1)
        picture(withSubscription, "lines-subscription-sheet")
    }
}
