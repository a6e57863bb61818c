import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The settings page and its feature sheets, opened from the home screen, against a real controller
// over an in-memory platform controller that keeps the saved book.
ThemedTestCase {
    id: testCase
    name: "Settings"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string tokyo: "vless://id@127.0.0.1:9#东京 01"
    readonly property string osaka: "vless://id@127.0.0.2:9#大阪 01"
    readonly property string linesHint: " 条 · 导入、改名、设置地区"
    readonly property string adBlockKeepsThreatOn: "广告与追踪器拦截打开时，这项一直开着"

    // The app over a book with these switches and links, with the settings page open.
    function settingsWith(switches, links) {
        const book = Object.assign({ onboarded: true, lines: (links ?? []).map(link => ({ name: link.split("#")[1], link: link })) },
                                   switches)
        const controller = Fixture.controller(JSON.stringify(book))
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "smartRouting") !== null)
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "settingsPage") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        return app
    }

    function rowOf(app, name) {
        return findChild(findChild(app, "settingsPage"), name)
    }

    // "开", "关", or "" when the row has no chip.
    function chipOf(row) {
        const chip = findChild(row, "chip")
        return chip.visible ? chip.label : ""
    }

    function chipsOf(app) {
        return ["chinaDirect", "failover", "threatBlock", "adBlock"].map(key => chipOf(rowOf(app, "feature:" + key)))
    }

    function openSheet(app, key) {
        mouseClick(rowOf(app, "feature:" + key))
        return shownSheet(app)
    }

    function shownSheet(app) {
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "featureSheet")) !== null)
        tryCompare(sheet, "position", 1)
        return sheet
    }

    function closeSheet(app) {
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "featureSheet") === null)
    }

    // What the sheet offers below the explanation: "switch 已打开", "switch 已关闭" or the always-on
    // text. A switch must show the same state as its words.
    function controlOf(sheet) {
        const toggle = switchOf(sheet)
        const always = findChild(sheet.contentItem, "alwaysOn")
        compare(toggle.visible, !always.visible, "a switch or the always-on words")
        if (!toggle.visible)
            return always.text
        const state = findChild(sheet.contentItem, "state").text
        compare(toggle.checked, state === "已打开", "the switch agrees with its words")
        compare(toggle.Accessible.name, state)
        return "switch " + state
    }

    function switchOf(sheet) {
        return findChild(sheet.contentItem, "switch")
    }

    function test_rows_in_their_sections() {
        const app = settingsWith({})
        const page = findChild(app, "settingsPage")
        const list = findChild(page, "settingsList")
        const column = findChild(list, "settingsColumn")
        const shown = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.text !== undefined) {
                shown.push(child.text)
                continue
            }
            if (child.rowItems === undefined)
                continue // the start-up section, without a desktop here
            for (const row of child.rowItems) {
                shown.push(row.title + " | " + row.subtitle)
                verify(row.interactive && findChild(row, "chevron") !== null, row.title + " has a chevron")
            }
            if (child.rowItems.length > 1)
                compare(child.dividerIndent, 72)
        }
        compare(shown, ["连接", "国内网站直连 | 国内 App 和网站不绕国外", "断线自动切换 | 一台连不上，马上换另一台",
                        "威胁防护", "危险网站拦截 | 钓鱼、诈骗、恶意网站", "广告与追踪器拦截 | 少看广告，少被追踪",
                        "线路", "我的线路 | 0" + linesHint, "关于", "开源许可 | Brassvane用到的开源软件"])
        compare(list.contentHeight, column.height + Theme.listEndSpace)
    }

    // Chips of chinaDirect, failover, threatBlock, adBlock.
    function test_chips_data() {
        return [
            { tag: "defaults", switches: {}, chips: ["开", "开", "开", "关"] },
            { tag: "all off", switches: { chinaDirect: false, threatBlock: false, adBlock: false },
              chips: ["关", "开", "关", "关"] },
            { tag: "ad blocking alone turns the threat chip on",
              switches: { chinaDirect: false, threatBlock: false, adBlock: true }, chips: ["关", "开", "开", "开"] },
            { tag: "both blocks", switches: { threatBlock: true, adBlock: true }, chips: ["开", "开", "开", "开"] },
        ]
    }

    function test_chips(data) {
        compare(chipsOf(settingsWith(data.switches)), data.chips)
    }

    function test_sheets_data() {
        return [
            { tag: "china direct on", switches: {}, feature: "chinaDirect", title: "国内网站直连",
              control: "switch 已打开" },
            { tag: "china direct off", switches: { chinaDirect: false }, feature: "chinaDirect",
              title: "国内网站直连", control: "switch 已关闭" },
            { tag: "failover", switches: {}, feature: "failover", title: "断线自动切换",
              control: "一直开着，不用设置" },
            { tag: "threat with ad blocking", switches: { threatBlock: false, adBlock: true }, feature: "threatBlock",
              title: "危险网站拦截", control: adBlockKeepsThreatOn },
            { tag: "threat alone", switches: { threatBlock: true, adBlock: false }, feature: "threatBlock",
              title: "危险网站拦截", control: "switch 已打开" },
            { tag: "ad blocking", switches: {}, feature: "adBlock", title: "广告与追踪器拦截",
              control: "switch 已关闭" },
        ]
    }

    function test_sheets(data) {
        const app = settingsWith(data.switches)
        const sheet = openSheet(app, data.feature)
        compare(findChild(sheet.contentItem, "title").text, data.title)
        verify(findChild(sheet.contentItem, "explanation").text.startsWith(
                   data.feature === "failover" ? "同一个地方" : "打开时，"), "the feature's own explanation")
        compare(controlOf(sheet), data.control)
        closeSheet(app)
    }

    // The open sheet follows the book: ad blocking going off brings back the threat switch.
    function test_threat_switch_comes_back_when_ad_blocking_goes_off() {
        const app = settingsWith({ threatBlock: false, adBlock: true })
        const sheet = openSheet(app, "threatBlock")
        compare(controlOf(sheet), adBlockKeepsThreatOn)
        AppController.setAdBlockAsync(false)
        tryVerify(() => switchOf(sheet).visible)
        compare(controlOf(sheet), "switch 已关闭")
        compare(chipOf(rowOf(app, "feature:threatBlock")), "关")

        mouseClick(switchOf(sheet))
        tryVerify(() => controlOf(sheet) === "switch 已打开")
        compare(chipOf(rowOf(app, "feature:threatBlock")), "开")
        compare(Fixture.savedBook(AppController).threatBlock, true)
    }

    // Each way a user can flip a switch: the book is saved with the flag changed, and the switch
    // keeps following the book afterwards (a toggle must not leave it with a state of its own).
    function test_switching_data() {
        return [
            { tag: "china direct off by mouse", feature: "chinaDirect", via: "mouse", from: true },
            { tag: "ad blocking on by keyboard", feature: "adBlock", via: "keys", from: false },
            { tag: "threat off by its toggle action", feature: "threatBlock", via: "toggle", from: true },
            { tag: "ad blocking on by its press action", feature: "adBlock", via: "press", from: false },
        ]
    }

    function test_switching(data) {
        const app = settingsWith({})
        const row = rowOf(app, "feature:" + data.feature)
        let sheet = null
        if (data.via === "keys") {
            for (let i = 0; i < 20 && !row.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(row.activeFocus, "Tab reaches the row")
            keyClick(Qt.Key_Space)
            sheet = shownSheet(app)
            for (let i = 0; i < 10 && !switchOf(sheet).activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(switchOf(sheet).activeFocus, "Tab reaches the switch")
            keyClick(Qt.Key_Space)
        } else {
            sheet = openSheet(app, data.feature)
            const toggle = switchOf(sheet)
            if (data.via === "mouse")
                mouseClick(toggle)
            else if (data.via === "toggle")
                toggle.Accessible.toggleAction()
            else
                toggle.Accessible.pressAction()
        }
        const after = data.from ? "switch 已关闭" : "switch 已打开"
        tryVerify(() => controlOf(sheet) === after)
        compare(AppController[data.feature], !data.from)
        compare(Fixture.savedBook(AppController)[data.feature], !data.from)

        // Changed back elsewhere: the switch shows it.
        if (data.feature === "chinaDirect")
            AppController.setChinaDirectAsync(data.from)
        else if (data.feature === "threatBlock")
            AppController.setThreatBlockAsync(data.from)
        else
            AppController.setAdBlockAsync(data.from)
        tryVerify(() => controlOf(sheet) === (data.from ? "switch 已打开" : "switch 已关闭"))
        compare(switchOf(sheet).checked, data.from)
    }

    function test_lines_row_counts_and_opens_the_lines_page() {
        const app = settingsWith({})
        const row = rowOf(app, "menu:我的线路")
        compare(row.subtitle, "0" + linesHint)
        AppController.importTextAsync(tokyo + "\n" + osaka)
        tryCompare(row, "subtitle", "2" + linesHint)
        mouseClick(row)
        tryVerify(() => findChild(app, "linesScreen") !== null)
    }

    function test_licence_row_opens_the_licences() {
        const app = settingsWith({})
        mouseClick(rowOf(app, "menu:开源许可"))
        let page = null
        tryVerify(() => (page = findChild(app, "licencePage")) !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        const list = findChild(page, "licences")
        verify(list.count > 0)
        compare(page.entries[0].packages, "Xray-core")
        mouseClick(findChild(page, "back"))
        tryVerify(() => findChild(app, "licencePage") === null)
        verify(findChild(app, "settingsPage") !== null)
    }

    // The app with a desktop life, on the settings page.
    function startupSettings() {
        const controller = Fixture.controller(JSON.stringify({ onboarded: true, lines: [] }))
        Fixture.addDesktop(controller)
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "settingsPage") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        return app
    }

    readonly property var startupRows: [
        { tag: "开机启动", key: "startAtLogin", initially: false },
        { tag: "启动后自动连接", key: "connectOnStart", initially: false },
        { tag: "连接提醒", key: "notifications", initially: true }
    ]

    function test_startup_switches_data() {
        return startupRows
    }

    // The "启动" section: each switch shows the desktop life's value and changes it.
    function test_startup_switches(data) {
        const app = startupSettings()
        const row = rowOf(app, "startup:" + data.tag)
        verify(row !== null)
        const toggle = findChild(row, "switch")
        compare(toggle.checked, data.initially)
        compare(toggle.Accessible.name, data.tag)
        mouseClick(toggle)
        tryCompare(DesktopLife, data.key, !data.initially)
        compare(toggle.checked, !data.initially)
    }

    // A switch whose change was not kept goes back, and the page says why.
    function test_startup_switch_refused_data() {
        return [
            { tag: "settings.json is a folder", trouble: "settingsFolder", title: "启动后自动连接",
              message: "没有保存：那里是一个文件夹（Is a directory）" },
            { tag: "settings.json is a folder, notifications", trouble: "settingsFolder", title: "连接提醒",
              message: "没有保存：那里是一个文件夹（Is a directory）" },
            { tag: "start at login refused", trouble: "autostartRefused", title: "开机启动",
              message: "开机启动没有打开：不行" },
        ]
    }

    function test_startup_switch_refused(data) {
        const controller = Fixture.controller(JSON.stringify({ onboarded: true, lines: [] }))
        Fixture.addDesktop(controller, data.trouble)
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "settingsPage") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        const toggle = findChild(rowOf(app, "startup:" + data.title), "switch")
        const before = toggle.checked
        mouseClick(toggle)
        const message = findChild(app, "message")
        tryVerify(() => message.visible && message.Accessible.name === data.message, 2000, message.Accessible.name)
        tryCompare(toggle, "checked", before)
    }

    // "断网保护" in "连接": off by default; "允许局域网" (on by default) is shown only while it is on.
    function test_kill_switch() {
        const app = startupSettings()
        const guardRow = rowOf(app, "guard:断网保护")
        const lanRow = rowOf(app, "guard:允许局域网")
        compare(guardRow.title, "断网保护")
        compare(guardRow.subtitle, "连接断开时挡住所有不走线路的流量")
        const toggle = findChild(guardRow, "switch")
        compare(toggle.checked, false)
        compare(toggle.Accessible.name, "断网保护")
        verify(!lanRow.visible)

        mouseClick(toggle)
        tryCompare(DesktopLife, "killSwitch", true)
        compare(toggle.checked, true)
        tryCompare(lanRow, "visible", true)
        const lan = findChild(lanRow, "switch")
        compare(lan.checked, true)
        compare(lan.Accessible.name, "允许局域网")
        mouseClick(lan)
        tryCompare(DesktopLife, "allowLan", false)

        mouseClick(toggle)
        tryCompare(DesktopLife, "killSwitch", false)
        tryCompare(lanRow, "visible", false)
    }

    // A switch the guard refused (the authentication was cancelled) goes back and says why.
    function test_kill_switch_refused() {
        const controller = Fixture.controller(JSON.stringify({ onboarded: true, lines: [] }))
        Fixture.addDesktop(controller)
        Fixture.setGuardRefusal(controller, "没有得到管理员授权（Request dismissed）")
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "settingsPage") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        const toggle = findChild(rowOf(app, "guard:断网保护"), "switch")
        mouseClick(toggle)
        const message = findChild(app, "message")
        tryVerify(() => message.visible && message.Accessible.name === "没有得到管理员授权（Request dismissed）", 2000,
                  message.Accessible.name)
        tryCompare(toggle, "checked", false)
        compare(DesktopLife.killSwitch, false)
    }

    function test_pictures(data) {
        pictureIn(data)
        const app = settingsWith({ chinaDirect: true, threatBlock: false, adBlock: true }, [tokyo, osaka])
        picture(app, "settings")
        openSheet(app, "chinaDirect")
        picture(app, "settings-sheet-switch")
        closeSheet(app)
        openSheet(app, "threatBlock")
        picture(app, "settings-sheet-threat")
        closeSheet(app)
        mouseClick(rowOf(app, "menu:开源许可"))
        tryVerify(() => findChild(app, "licencePage") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        picture(app, "licences")

        // The start-up section with every switch turned over.
        const startup = startupSettings()
        for (const row of startupRows) {
            mouseClick(findChild(rowOf(startup, "startup:" + row.tag), "switch"))
            tryCompare(DesktopLife, row.key, !row.initially)
        }
        findChild(findChild(startup, "settingsPage"), "settingsList").contentY = 330
        picture(startup, "settings-startup")

        // The kill switch on, with its local network's switch.
        findChild(findChild(startup, "settingsPage"), "settingsList").contentY = 0
        mouseClick(findChild(rowOf(startup, "guard:断网保护"), "switch"))
        tryCompare(DesktopLife, "killSwitch", true)
        picture(startup, "settings-kill-switch")
    }
}
