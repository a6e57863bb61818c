import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The regions screen as the shell's second tab and as the page from the home screen's search,
// against a real controller over an in-memory platform controller.
ThemedTestCase {
    id: testCase
    name: "Regions"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string tokyo1: "vless://id@127.0.0.1:9#东京 01"
    readonly property string tokyo2: "vless://id@127.0.0.1:9#东京 02"
    readonly property string osaka: "vless://id@127.0.0.1:9#大阪 01"
    readonly property string hongKong: "vless://id@127.0.0.1:9#香港 01"
    readonly property string unplaced: "vless://id@127.0.0.1:9#Atlantis"
    readonly property var allLines: [tokyo1, tokyo2, osaka, hongKong, unplaced]
    readonly property string deniedMessage: "需要允许 Brassvane 设置 VPN 才能连接"

    function appWith(links, choice) {
        const line = link => ({ name: link.split("#")[1], link: link })
        const book = { onboarded: true, lines: links.map(line), choice: choice ?? "auto" }
        const controller = Fixture.controller(JSON.stringify(book))
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "tab:所有位置") !== null)
        return app
    }

    function openTab(app) {
        mouseClick(findChild(app, "tab:所有位置"))
        tryVerify(() => findChild(app, "page:所有位置") !== null)
        const tab = findChild(app, "page:所有位置")
        tryCompare(tab, "visible", true)
        return tab
    }

    function rowOf(item, key) {
        return findChild(item, "row:" + key)
    }

    // The row once it is laid out where a click finds it.
    function placedRow(item, key) {
        tryVerify(() => rowOf(item, key) !== null)
        waitForRendering(item)
        return rowOf(item, key)
    }

    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    function test_a_pick_from_the_tab_connects_and_returns_home() {
        const app = appWith(allLines, "country:HK")
        const tab = openTab(app)
        const search = findChild(tab, "search")
        search.text = "tokyo"
        mouseClick(placedRow(tab, "city:jp-tokyo"))
        tryCompare(findChild(app, "pages"), "currentIndex", 0)
        compare(AppController.choice, "city:jp-tokyo")
        compare(search.text, "")
    }

    function test_a_refused_pick_stays_and_says_why() {
        const app = appWith(allLines)
        const tab = openTab(app)
        Fixture.setAllowed(AppController, false)
        findChild(tab, "search").text = "香港"
        tryVerify(() => rowOf(tab, "country:HK") !== null)
        rowOf(tab, "country:HK").Accessible.pressAction()
        tryVerify(() => messageText(app) === deniedMessage)
        compare(findChild(app, "pages").currentIndex, 1)
        compare(findChild(tab, "search").text, "香港")
    }

    function test_country_rows_open_and_close() {
        const app = appWith(allLines, "country:HK")
        const tab = openTab(app)
        verify(rowOf(tab, "city:jp-tokyo") === null)
        compare(findChild(rowOf(tab, "country:JP"), "chevron").name, "expand_more")
        mouseClick(rowOf(tab, "country:JP"))
        tryVerify(() => rowOf(tab, "city:jp-tokyo") !== null)
        verify(rowOf(tab, "line:" + tokyo2) !== null)
        compare(findChild(rowOf(tab, "country:JP"), "chevron").name, "expand_less")
        // Switching tabs keeps the expansion and the search.
        findChild(tab, "search").text = "zzz"
        mouseClick(findChild(app, "tab:首页"))
        openTab(app)
        compare(findChild(tab, "search").text, "zzz")
        // The list lays its rows and its message out as it draws.
        tryVerify(() => findChild(tab, "listMessage") !== null)
        compare(findChild(tab, "listMessage").text, "没有找到「zzz」")
        mouseClick(findChild(tab, "clearSearch"))
        compare(findChild(tab, "search").text, "")
        tryVerify(() => rowOf(tab, "city:jp-tokyo") !== null)
    }

    function test_typing_goes_to_the_search_box() {
        const app = appWith(allLines, "country:HK")
        const tab = openTab(app)
        const search = findChild(tab, "search")
        verify(!search.activeFocus)
        keyClick("t")
        keyClick("o")
        compare(search.text, "to")
        verify(search.activeFocus)
        keyClick(Qt.Key_Escape) // empties a search first
        compare(search.text, "")
    }

    SignalSpy { id: refreshSpy; signalName: "refresh" }

    function test_pulling_the_list_measures_every_line() {
        const app = appWith(allLines)
        const tab = openTab(app)
        tryCompare(AppController, "measuring", false) // the start's own measurement
        const pull = findChild(tab, "pullToRefresh")
        refreshSpy.clear()
        refreshSpy.target = pull
        const revision = AppController.revision
        const list = findChild(tab, "regionsList")
        waitForRendering(tab)
        mouseDrag(list, list.width / 2, 40, 0, 300)
        compare(refreshSpy.count, 1)
        // The measurement starts and ends: two notifications, and the spinner goes.
        tryVerify(() => AppController.revision >= revision + 2)
        tryCompare(pull, "refreshing", false)
        compare(AppController.measuring, false)
    }

    function test_the_page_from_the_home_search_is_focused_and_closes_after_a_pick() {
        const app = appWith(allLines)
        mouseClick(findChild(app, "searchField"))
        tryVerify(() => findChild(app, "regionsPage") !== null)
        const page = findChild(app, "regionsPage")
        tryCompare(findChild(app, "pageStack"), "busy", false) // the page's entry transition
        const search = findChild(page, "search")
        tryCompare(search, "activeFocus", true)
        keyClick(Qt.Key_H)
        keyClick(Qt.Key_K)
        placedRow(page, "country:HK")
        // Escape empties the search before it leaves the page.
        keyClick(Qt.Key_Escape)
        compare(search.text, "")
        compare(findChild(app, "pageStack").depth, 2)
        mouseClick(placedRow(page, "country:HK"))
        tryCompare(findChild(app, "pageStack"), "depth", 1)
        compare(AppController.choice, "country:HK")
    }

    function test_pictures(data) {
        pictureIn(data)
        const app = appWith(allLines, "country:HK")
        const tab = openTab(app)
        Fixture.sendState(AppController, TunnelStatus.Connected, hongKong)
        tryCompare(AppController, "status", TunnelStatus.Connected)
        picture(app, "regions-collapsed")
        mouseClick(rowOf(tab, "country:JP"))
        tryVerify(() => rowOf(tab, "city:jp-tokyo") !== null)
        picture(app, "regions-expanded")
        findChild(tab, "search").text = "tokyo"
        tryVerify(() => rowOf(tab, "country:HK") === null)
        picture(app, "regions-searching")
        findChild(tab, "search").text = "巴黎"
        tryCompare(findChild(tab, "listMessage"), "text", "没有找到「巴黎」")
        picture(app, "regions-no-match")
    }
}
