import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The home screen, the connect panel and the full map against a real controller over an in-memory
// platform controller that the test drives.
ThemedTestCase {
    id: testCase
    name: "Home"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }
    Component { id: spyComponent; SignalSpy {} }
    Component { id: windowBox; Item { height: 860 } }

    readonly property string tokyo: "vless://id@127.0.0.1:9#东京 01"
    readonly property string hongKong: "vless://id@127.0.0.1:9#香港 02"
    readonly property string losAngeles: "vless://id@127.0.0.1:9#洛杉矶 03"
    readonly property string deniedMessage: "需要允许 Brassvane 设置 VPN 才能连接"

    function bookOf(links) {
        const line = link => ({ name: link.split("#")[1], link: link })
        return JSON.stringify({ onboarded: true, lines: links.map(line) })
    }

    function homeWith(links) {
        const controller = Fixture.controller(bookOf(links))
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "page:首页") !== null)
        return app
    }

    // The item named so while it shows, else null: the notices are made only while they show.
    function shown(app, name) {
        const item = findChild(app, name)
        return item && item.visible ? item : null
    }

    // The transient message shown now, or "".
    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    function cameraOf(map) {
        return [map.camera.lng, map.camera.lat, map.camera.span].map(v => Math.round(v * 100) / 100)
    }

    function test_speed_text_data() {
        return [
            { tag: "nothing", bytes: 0, text: "0 KB/s" },
            { tag: "below nothing", bytes: -5, text: "0 KB/s" },
            { tag: "1.5 KB rounds up", bytes: 1536, text: "2 KB/s" },
            { tag: "just under 1 MB", bytes: 1048575, text: "1024 KB/s" },
            { tag: "1.5 MB", bytes: 1572864, text: "1.5 MB/s" }
        ]
    }

    function test_speed_text(data) {
        compare(Format.speedText(data.bytes), data.text)
    }

    function test_clock_text_data() {
        return [
            { tag: "hours, minutes, seconds", ms: (3 * 3600 + 4 * 60 + 5) * 1000, text: "03:04:05" },
            { tag: "past two digits of hours", ms: 100 * 3600 * 1000, text: "100:00:00" },
            { tag: "before the start", ms: -1000, text: "00:00:00" }
        ]
    }

    function test_clock_text(data) {
        compare(Format.clockText(data.ms), data.text)
    }

    function test_panel_by_status_data() {
        const resume = new Date()
        resume.setHours(9, 5, 0, 0)
        return [
            { tag: "disconnected", status: TunnelStatus.Disconnected, extra: {}, icon: "remove_moderator", line: "未受保护",
              button: "一键连接", quiet: "" },
            { tag: "failed", status: TunnelStatus.Disconnected, extra: { message: "找不到连接内核，请重新安装" }, icon: "remove_moderator",
              line: "连接失败：找不到连接内核，请重新安装", button: "一键连接", quiet: "" },
            { tag: "connecting", status: TunnelStatus.Connecting, extra: {}, icon: "shield", line: "正在连接…", button: "正在连接…",
              quiet: "" },
            { tag: "connected", status: TunnelStatus.Connected,
              extra: { connectedAt: new Date(Date.now() - (3 * 3600 + 4 * 60 + 5) * 1000) },
              icon: "verified_user", line: /^已受保护 · 03:04:0[56]$/, button: "断开连接", quiet: "暂停" },
            { tag: "paused", status: TunnelStatus.Paused, extra: { resumeAt: resume }, icon: "pause_circle",
              line: "已暂停 · 09:05 自动恢复", button: "现在恢复", quiet: "断开连接" },
        ]
    }

    function test_panel_by_status(data) {
        const app = homeWith([tokyo])
        const controller = AppController
        const before = controller.revision
        Fixture.sendState(controller, data.status, data.status === TunnelStatus.Disconnected ? "" : tokyo, data.extra)
        tryVerify(() => controller.revision > before)
        compare(findChild(app, "statusIcon").name, data.icon)
        const line = findChild(app, "statusLine").text
        if (data.line instanceof RegExp)
            verify(data.line.test(line), line)
        else
            compare(line, data.line)
        compare(findChild(app, "connectButton").Accessible.name, data.button)
        compare(findChild(app, "connectButton").enabled, true)
        compare(findChild(findChild(app, "connectButton"), "busyRing").visible, data.status === TunnelStatus.Connecting)
        const quiet = findChild(app, "quietAction")
        compare(quiet.visible ? quiet.text : "", data.quiet)
        compare(findChild(app, "liveSpeed").active, data.status === TunnelStatus.Connected)
        compare(findChild(app, "panelTitle").text, "东京，日本")
    }

    function test_status_reads_over_the_map_data() {
        const resume = new Date()
        resume.setHours(9, 5, 0, 0)
        const states = [
            { tag: "未受保护", status: TunnelStatus.Disconnected, extra: {} },
            { tag: "正在连接", status: TunnelStatus.Connecting, extra: {} },
            { tag: "已受保护", status: TunnelStatus.Connected, extra: { connectedAt: new Date() } },
            { tag: "已暂停", status: TunnelStatus.Paused, extra: { resumeAt: resume } }
        ]
        const rows = []
        for (const look of themes)
            for (const width of [360, 430])
                for (const state of states)
                    rows.push({ tag: state.tag + " " + look.tag + " " + width, dark: look.dark, width: width,
                                status: state.status, extra: state.extra })
        return rows
    }

    // What is drawn under the status line and the status icon, right beside them, at the narrowest
    // window and wider ones: the words stand 4.5:1 against it, the icon 3:1 against its circle.
    function test_status_reads_over_the_map(data) {
        failOnWarning(/Binding loop/)
        SystemTheme.dark = data.dark
        const box = createTemporaryObject(windowBox, testCase, { width: data.width })
        Fixture.controller(bookOf([tokyo]))
        const app = createTemporaryObject(appComponent, box)
        tryCompare(AppController, "ready", true)
        tryVerify(() => findChild(app, "page:首页") !== null)
        const before = AppController.revision
        Fixture.sendState(AppController, data.status, data.status === TunnelStatus.Disconnected ? "" : tokyo, data.extra)
        tryVerify(() => AppController.revision > before)
        const line = findChild(app, "statusLine")
        const icon = findChild(app, "statusIcon")
        waitForRendering(app, 1000)
        const image = grabImage(app)
        const pixelAt = (item, x, y) => {
            const at = item.mapToItem(app, x, y)
            return image.pixel(Math.round(at.x), Math.round(at.y))
        }
        // The line's end, past its words; the circle's rim, inside it.
        const underWords = [pixelAt(line, line.width - 2, 2), pixelAt(line, line.width - 2, line.height - 2)]
        for (const under of underWords) {
            const ratio = contrast(Theme.statusTextColor(data.status), under)
            verify(ratio >= 4.5, "words on " + under + ": " + ratio.toFixed(2))
        }
        const circle = icon.parent
        const underIcon = pixelAt(circle, 5, circle.height / 2)
        const iconRatio = contrast(icon.color, underIcon)
        verify(iconRatio >= 3, "icon on " + underIcon + ": " + iconRatio.toFixed(2))
    }

    function test_titles_name_the_focus_line() {
        compare(findChild(homeWith([hongKong]), "panelTitle").text, "香港")
        compare(findChild(homeWith(["vless://id@127.0.0.1:9#Mars 04"]), "panelTitle").text, "Mars 04")
        compare(findChild(homeWith([]), "panelTitle").text, "还没有线路")
    }

    // With no line the panel offers the two ways to get one instead of a connect button.
    function test_no_lines_offers_an_account_and_the_import() {
        const app = homeWith([])
        compare(findChild(app, "connectButton").visible, false)
        const account = findChild(app, "offerAccount")
        const importing = findChild(app, "offerImport")
        verify(account.visible && importing.visible)
        compare([account.Accessible.name, account.Accessible.description, importing.Accessible.name],
                ["登录 / 注册", "注册送 7 天", "导入线路"])
        mouseClick(account)
        let page = null
        tryVerify(() => (page = findChild(app, "signInScreen")) !== null)
        compare(page.title, "注册")
        tryCompare(findChild(app, "pageStack"), "busy", false)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "signInScreen") === null)

        mouseClick(importing)
        tryVerify(() => findChild(app, "linesScreen") !== null)
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "importSheet")) !== null)
        verify(findChild(sheet.contentItem, "linkForms").text.indexOf("vless://") >= 0)
        Fixture.setClipboard(tokyo)
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "import:clipboard"))
        tryCompare(AppController.lines, "count", 1)
        tryVerify(() => findChild(app, "importSheet") === null)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "linesScreen") === null)
        tryCompare(findChild(app, "connectButton"), "visible", true)
        compare(shown(app, "firstOffers"), null)
    }

    // A failure reads short on the panel; its details give the whole reason and the core's lines.
    function test_a_failure_explains_itself_in_its_details() {
        const app = homeWith([tokyo])
        compare(findChild(app, "detailsButton").visible, false)
        const reason = "连接内核停了：Failed to start: main: failed to load config files: [stdin:] > infra/conf: unknown transport"
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "", { message: reason })
        tryCompare(findChild(app, "statusLine"), "text", "连接失败：连接内核停了")
        const details = findChild(app, "detailsButton")
        verify(details.visible)
        mouseClick(details)
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "failureSheet")) !== null)
        compare(findChild(sheet.contentItem, "reason").text, reason)
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "copyButton"))
        tryVerify(() => TextTools.clipboardText().startsWith("连接失败：" + reason + "\n"))
    }

    function test_failure_headline_data() {
        return [
            { tag: "latin detail", message: "连接内核停了：Failed to start: x", headline: "连接内核停了" },
            { tag: "dated core line", message: "连接内核停了：2026/01/02 10:00:00 [Error] x", headline: "连接内核停了" },
            { tag: "chinese detail stays", message: "记不下连接内核（core.pid）：那里是一个文件夹（Is a directory）",
              headline: "记不下连接内核（core.pid）：那里是一个文件夹（Is a directory）" },
            { tag: "no detail", message: "需要以管理员身份运行", headline: "需要以管理员身份运行" },
        ]
    }

    function test_failure_headline(data) {
        homeWith([tokyo])
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "", { message: data.message })
        tryCompare(AppController, "shortMessage", data.headline)
        compare(AppController.message, data.message)
    }

    // While connected the details describe the connection and draw the speeds sampled so far.
    function test_connection_details_follow_the_connection() {
        const link = "vless://id@127.0.0.1:9?type=ws&security=tls#东京01"
        const app = homeWith([link])
        Fixture.setTraffic(AppController, 0, 0)
        Fixture.sendState(AppController, TunnelStatus.Connected, link)
        tryVerify(() => findChild(app, "liveSpeed").item !== null)
        const speed = findChild(app, "liveSpeed").item
        tryVerify(() => speed.totals !== null)
        speed.interval = 100
        mouseClick(findChild(app, "detailsButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "connectionSheet")) !== null)
        const fact = name => findChild(sheet.contentItem, "fact:" + name).text
        compare(findChild(sheet.contentItem, "title").text, "东京01")
        compare([fact("位置"), fact("协议"), fact("传输与加密"), fact("服务器")],
                ["东京，日本", "VLESS", "WebSocket · TLS", "127.0.0.1:9"])
        const graph = findChild(sheet.contentItem, "speedGraph")
        tryVerify(() => graph.samples.length >= 1)
        compare(graph.peak, 0)
        Fixture.setTraffic(AppController, 2048000, 1024)
        tryVerify(() => graph.peak > 0)
        tryCompare(findChild(sheet.contentItem, "fact:本次流量"), "text", "下载 2 MB，上传 0 MB")
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "")
        tryVerify(() => findChild(app, "connectionSheet") === null)
    }

    function test_refusals_are_said_at_the_bottom() {
        const app = homeWith([tokyo])
        Fixture.setAllowed(AppController, false)
        mouseClick(findChild(app, "connectButton"))
        tryVerify(() => messageText(app) === deniedMessage)
    }

    function test_keyboard_reaches_and_presses_the_controls() {
        const app = homeWith([tokyo])
        Fixture.setAllowed(AppController, false)
        const button = findChild(app, "connectButton")
        for (let i = 0; i < 20 && !button.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(button.activeFocus, "Tab reaches the connect button")
        keyClick(Qt.Key_Space)
        tryVerify(() => messageText(app) === deniedMessage)

        const fullMap = findChild(app, "openFullMap")
        for (let i = 0; i < 20 && !fullMap.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(fullMap.activeFocus, "Tab reaches the full-map button")
        keyClick(Qt.Key_Return)
        tryVerify(() => findChild(app, "fullMap") !== null)
    }

    // The controls the keyboard is on after each of count presses of key.
    function focusWalk(key, count) {
        const walk = []
        for (let i = 0; i < count; ++i) {
            keyClick(key)
            const item = testCase.Window.activeFocusItem
            walk.push(item ? item.objectName : null)
            verify(item && item.visualFocus, "the ring on " + walk[walk.length - 1])
        }
        return walk
    }

    // Tab meets the home screen's controls in reading order and goes on into the tab bar, Shift+Tab
    // goes back the same way; Left and Right move along the tabs, and Return selects one.
    function test_keyboard_goes_through_the_screen_and_the_tab_bar() {
        const app = homeWith([tokyo])
        const order = ["searchField", "openFullMap", "connectButton", "smartRouting", "allPlacesLink", "recent:JP",
                       "tab:首页", "tab:所有位置", "tab:我的"]
        findChild(app, "searchField").forceActiveFocus(Qt.TabFocusReason)
        compare(focusWalk(Qt.Key_Tab, order.length - 1), order.slice(1))
        compare(focusWalk(Qt.Key_Backtab, order.length - 1), order.slice(0, -1).reverse())

        findChild(app, "tab:首页").forceActiveFocus(Qt.TabFocusReason)
        compare(focusWalk(Qt.Key_Right, 3), ["tab:所有位置", "tab:我的", "tab:首页"])
        compare(focusWalk(Qt.Key_Left, 2), ["tab:我的", "tab:所有位置"])
        keyClick(Qt.Key_Return)
        tryCompare(findChild(app, "pages"), "currentIndex", 1)
        // The places tab takes the keyboard: typing searches.
        keyClick(Qt.Key_H)
        keyClick(Qt.Key_K)
        tryCompare(findChild(app, "search"), "text", "hk")
    }

    function test_live_speed_samples_the_counters() {
        const app = homeWith([tokyo])
        Fixture.setTraffic(AppController, 1000, 2000)
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo)
        tryVerify(() => findChild(app, "liveSpeed").item !== null)
        const speed = findChild(app, "liveSpeed").item
        tryVerify(() => speed._previous !== null) // the first sample, taken at once
        compare(speed.Accessible.name, "下载 0 KB/s，上传 0 KB/s")
        // Samples a quarter of a second apart; the speeds stay per second.
        const rate = "下载 2 KB/s，上传 1.5 MB/s"
        const samples = createTemporaryObject(spyComponent, testCase,
                                              { target: findChild(speed, "sampler"), signalName: "triggered" })
        // The counters stop answering the moment the speed is shown.
        speed.Accessible.nameChanged.connect(() => {
            if (speed.Accessible.name === rate)
                Fixture.setTraffic(AppController, -1, -1)
        })
        speed.interval = 250
        Fixture.setTraffic(AppController, 1000 + 384, 2000 + 393216)
        tryCompare(speed.Accessible, "name", rate)
        // Counters not available: the speeds keep their values; counters that went back count as 0.
        const shownAt = samples.count
        tryVerify(() => samples.count >= shownAt + 2)
        compare(speed.Accessible.name, rate)
        Fixture.setTraffic(AppController, 0, 0)
        tryCompare(speed.Accessible, "name", "下载 0 KB/s，上传 0 KB/s")
    }

    function test_pause_sheet_pauses_for_the_chosen_minutes() {
        const app = homeWith([tokyo])
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo)
        tryCompare(findChild(app, "quietAction"), "visible", true)
        mouseClick(findChild(app, "quietAction"))
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "pauseSheet")) !== null)
        tryCompare(sheet, "position", 1)
        compare(findChild(sheet.contentItem, "sheetTitle").text, "暂停多久？")
        compare(["pause:5", "pause:15", "pause:60"].map(name => findChild(sheet.contentItem, name).title),
                ["暂停 5 分钟", "暂停 15 分钟", "暂停 1 小时"])
        for (const name of ["pause:5", "pause:15", "pause:60"])
            compare(findChild(findChild(sheet.contentItem, name), "chevron"), null)
        mouseClick(findChild(sheet.contentItem, "pause:15"))
        tryVerify(() => Fixture.pausedFor(AppController) === 15)
        tryVerify(() => findChild(app, "pauseSheet") === null)

        // Dismissed with Escape: no pause.
        mouseClick(findChild(app, "quietAction"))
        tryVerify(() => (sheet = findChild(app, "pauseSheet")) !== null)
        tryCompare(sheet, "position", 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "pauseSheet") === null)
        compare(Fixture.pausedFor(AppController), 15)
    }

    // With the kill switch on, the pause sheet says that the pause lifts it too.
    function test_pause_sheet_says_the_kill_switch_stops() {
        const app = homeWith([tokyo])
        Fixture.addDesktop(AppController)
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo)
        tryCompare(findChild(app, "quietAction"), "visible", true)
        for (const on of [false, true]) {
            if (on) {
                DesktopLife.setKillSwitchAsync(true)
                tryCompare(DesktopLife, "killSwitch", true)
            }
            mouseClick(findChild(app, "quietAction"))
            let sheet = null
            tryVerify(() => (sheet = findChild(app, "pauseSheet")) !== null)
            tryCompare(sheet, "position", 1)
            const line = findChild(sheet.contentItem, "pauseLiftsBlock")
            compare(line.visible, on)
            compare(line.text, "暂停期间断网保护也会停下，流量直接走")
            keyClick(Qt.Key_Escape)
            tryVerify(() => findChild(app, "pauseSheet") === null)
        }
    }

    // The kill switch's block with no tunnel up (the core stopped for good, or a run that ended without
    // lifting it): the notice offers to connect or to lift it; the panel's lock shows while it blocks.
    function test_block_notice_and_lock() {
        const app = homeWith([tokyo])
        Fixture.addDesktop(AppController)
        const lock = findChild(app, "blockingMark")
        compare(shown(app, "blockNotice"), null)
        verify(!lock.visible)

        Fixture.setBlocking(AppController, true)
        let notice = null
        tryVerify(() => (notice = shown(app, "blockNotice")) !== null)
        compare(findChild(notice, "blockNoticeText").text, "断网保护还在挡着流量")
        compare(findChild(notice, "blockNotice:连接").text, "连接")
        compare(findChild(notice, "blockNotice:解除").text, "解除")
        verify(lock.visible)
        compare(lock.Accessible.name, "断网保护中")

        // Connected behind the block: no notice, the lock stays.
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo)
        tryVerify(() => shown(app, "blockNotice") === null)
        verify(lock.visible)
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "", { message: "连接内核停了" })
        tryVerify(() => (notice = shown(app, "blockNotice")) !== null)

        // A lift the guard refuses says why and leaves the notice.
        Fixture.setGuardRefusal(AppController, "没有得到管理员授权（Request dismissed）")
        mouseClick(findChild(notice, "blockNotice:解除"))
        tryVerify(() => messageText(app) === "没有得到管理员授权（Request dismissed）")
        verify(shown(app, "blockNotice") === notice)
        Fixture.setGuardRefusal(AppController, "")
        verify(Fixture.pressAccessibly(findChild(notice, "blockNotice:解除")))
        tryVerify(() => shown(app, "blockNotice") === null)
        verify(!lock.visible)
        compare(DesktopLife.blocking, false)
    }

    // "连接" on the notice connects as the connect button does.
    function test_block_notice_connects() {
        const app = homeWith([tokyo])
        Fixture.addDesktop(AppController)
        Fixture.setBlocking(AppController, true)
        let notice = null
        tryVerify(() => (notice = shown(app, "blockNotice")) !== null)
        mouseClick(findChild(notice, "blockNotice:连接"))
        tryVerify(() => (Fixture.savedBook(AppController).recent ?? []).indexOf("JP") === 0)
    }

    // A core without the right to open its TUN device: a connect asks for it first; a refusal stays on
    // the sheet in full, and once granted the connect goes on.
    function test_core_rights_sheet() {
        const app = homeWith([tokyo])
        Fixture.addDesktop(AppController)
        const refusal = "不能给这个内核授权：内核文件不归 root 所有，别的用户可以换掉它"
        Fixture.setCoreRights(AppController, true, refusal)
        mouseClick(findChild(app, "connectButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "coreRightsSheet")) !== null)
        tryCompare(sheet, "position", 1)
        compare(findChild(sheet.contentItem, "sheetTitle").text, "连接内核需要网络权限")
        const grant = findChild(sheet.contentItem, "grantButton")
        compare(grant.text, "授权")
        mouseClick(grant)
        tryCompare(findChild(sheet.contentItem, "refusal"), "text", refusal)
        verify(findChild(sheet.contentItem, "refusal").visible)
        verify((Fixture.savedBook(AppController).recent ?? []).length === 0, "no connect without the right")

        Fixture.setCoreRights(AppController, true, "")
        mouseClick(grant)
        tryVerify(() => findChild(app, "coreRightsSheet") === null)
        compare(Fixture.grants(AppController), 2)
        tryVerify(() => (Fixture.savedBook(AppController).recent ?? []).indexOf("JP") === 0)

        // Dismissed: nothing starts.
        const other = homeWith([hongKong])
        Fixture.addDesktop(AppController)
        Fixture.setCoreRights(AppController, true, "")
        mouseClick(findChild(other, "connectButton"))
        tryVerify(() => (sheet = findChild(other, "coreRightsSheet")) !== null)
        tryCompare(sheet, "position", 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(other, "coreRightsSheet") === null)
        compare(Fixture.grants(AppController), 0)
        verify((Fixture.savedBook(AppController).recent ?? []).length === 0)
    }

    function test_home_map_camera_and_cards() {
        const app = homeWith([losAngeles])
        const map = findChild(app, "homeMap")
        // Only focused: span 48, the city 0.12 × span above the middle, the Americas east of Asia.
        compare(cameraOf(map), [241.76, Math.round((34.05 - 0.12 * 48) * 100) / 100, 48])
        compare(findChild(app, "noLineHint").visible, false)
        Fixture.sendState(AppController, TunnelStatus.Connected, losAngeles)
        tryVerify(() => map.camera.span === 40)
        compare(cameraOf(map), [241.76, Math.round((34.05 - 0.12 * 40) * 100) / 100, 40])
        const card = findChild(app, "recentRow").itemAtIndex(0)
        compare(card.country.code, "US")
        compare(card.connected, true)
        compare(card.Accessible.description, "已连接")

        const empty = homeWith([])
        compare(cameraOf(findChild(empty, "homeMap")), [150, 28, 120])
        compare(findChild(empty, "homeMap").pins.length, 0)
        compare(findChild(empty, "noLineHint").visible, true)
        compare(findChild(empty, "smartRouting").subtitle, "国内网站直连")
    }

    function test_full_map_keeps_its_camera_and_picks_cities() {
        const app = homeWith([losAngeles])
        Fixture.sendState(AppController, TunnelStatus.Connected, losAngeles)
        tryCompare(AppController, "live", true)
        mouseClick(findChild(app, "openFullMap"))
        tryVerify(() => findChild(app, "fullMap") !== null)
        const map = findChild(app, "fullMap")
        compare(cameraOf(map), [241.76, 26.05, 70])
        tryCompare(findChild(app, "pageStack"), "busy", false) // the page has come to rest

        mouseDrag(map, 200, 300, -120, 40)
        const panned = cameraOf(map)
        verify(panned[0] !== 241.76, "panned " + panned)
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "") // a notification
        tryCompare(AppController, "status", TunnelStatus.Disconnected)
        compare(cameraOf(map), panned)

        Fixture.setAllowed(AppController, false)
        map.pick("us-los-angeles")
        tryVerify(() => messageText(app) === deniedMessage)

        keyClick(Qt.Key_Escape)
        tryCompare(findChild(app, "pageStack"), "depth", 1)
    }

    function test_pictures(data) {
        pictureIn(data)
        const app = homeWith([losAngeles, tokyo, hongKong])
        picture(app, "home-disconnected")
        Fixture.setTraffic(AppController, 0, 0)
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo, { connectedAt: new Date(Date.now() - 754000) })
        tryVerify(() => findChild(app, "liveSpeed").item && findChild(app, "liveSpeed").item._previous !== null)
        Fixture.setTraffic(AppController, 2400000, 310000)
        tryVerify(() => findChild(app, "liveSpeed").item.down > 0, 3000)
        pictureNow(app, "home-connected") // the live pin pulses on
        const resume = new Date(Date.now() + 15 * 60000)
        Fixture.sendState(AppController, TunnelStatus.Paused, tokyo, { resumeAt: resume })
        tryCompare(AppController, "status", TunnelStatus.Paused)
        picture(app, "home-paused")
        Fixture.sendState(AppController, TunnelStatus.Connected, losAngeles)
        tryVerify(() => AppController.link === losAngeles)
        mouseClick(findChild(app, "openFullMap"))
        tryVerify(() => findChild(app, "fullMap") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false) // the page's entry transition
        pictureNow(app, "full-map")

        // The kill switch's block: the lock while connected, the notice once the tunnel is down.
        const guarded = homeWith([tokyo])
        Fixture.addDesktop(AppController)
        Fixture.setBlocking(AppController, true)
        Fixture.sendState(AppController, TunnelStatus.Connected, tokyo, { connectedAt: new Date(Date.now() - 754000) })
        tryCompare(AppController, "status", TunnelStatus.Connected)
        pictureNow(guarded, "home-blocking-connected")
        Fixture.sendState(AppController, TunnelStatus.Disconnected, "", { message: "连接内核停了：Failed: the stand-in core was told to die" })
        tryVerify(() => shown(guarded, "blockNotice") !== null)
        // The failure's message comes and goes over it: taken at once.
        pictureNow(guarded, "home-block-notice")
        Fixture.setCoreRights(AppController, true, "不能给这个内核授权：内核文件不归 root 所有，别的用户可以换掉它")
        Fixture.setBlocking(AppController, false)
        mouseClick(findChild(guarded, "connectButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(guarded, "coreRightsSheet")) !== null)
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "grantButton"))
        tryVerify(() => findChild(sheet.contentItem, "refusal").visible)
        pictureNow(guarded, "home-core-rights")
    }
}
