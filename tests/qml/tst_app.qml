import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The root against a real controller over an in-memory platform controller: the gate, the
// onboarding screen, the shell, the close request and the map's pins.
ThemedTestCase {
    id: testCase
    name: "App"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string tokyo: "vless://id@127.0.0.1:9#东京 01"
    readonly property string hongKong: "vless://id@127.0.0.1:9#香港 02"
    readonly property string tokyo2: "vless://id@127.0.0.1:9#Tokyo 03"
    readonly property string americaOnly: "vless://id@127.0.0.1:9#美国 04"
    readonly property string nowhere: "vless://id@127.0.0.1:9#Mars 05"

    function makeApp(bookText, held) {
        const controller = Fixture.controller(bookText, held === true)
        const app = createTemporaryObject(appComponent, testCase)
        return app
    }

    function showing(app) {
        return findChild(app, "root").showing
    }

    function test_gate_and_onboarding() {
        const app = makeApp("{}", true)
        const controller = AppController
        // Not ready until the book is in: only the background, no tab bar.
        compare(controller.ready, false)
        compare(showing(app), "empty")
        compare(findChild(app, "shellLoader").active, false)
        compare(findChild(app, "onboardingLoader").active, false)
        Fixture.release(controller)
        tryCompare(controller, "ready", true)
        compare(showing(app), "onboarding")

        const screen = findChild(app, "onboarding")
        const skip = findChild(app, "skip")
        const next = findChild(app, "next")
        const pages = findChild(app, "pages")
        compare(skip.visible, true)
        compare(next.text, "下一步")

        mouseClick(next)
        tryCompare(screen, "index", 1)
        mouseClick(next)
        tryCompare(screen, "index", 2)
        compare(pages.currentIndex, 2)
        compare(skip.visible, false)
        compare(next.text, "开始使用")
        tryVerify(() => findChild(app, "mark2").color.toString() === "#3e63f5")
        tryCompare(findChild(app, "mark2"), "width", 22)

        // Swiping back from the last page brings back "跳过" and "下一步".
        mouseDrag(pages, 60, pages.height / 2, pages.width * 0.7, 0)
        tryCompare(screen, "index", 1)
        compare(pages.currentIndex, 1)
        compare(skip.visible, true)
        compare(next.text, "下一步")

        mouseClick(next)
        tryCompare(screen, "index", 2)
        mouseClick(next)
        // Finishing marks the book onboarded; the gate then shows the shell on the home tab.
        tryCompare(controller, "onboarded", true)
        compare(showing(app), "shell")
        tryVerify(() => findChild(app, "pages") && findChild(app, "pages").currentIndex === 0)
    }

    function test_theme_follows_the_system_while_running() {
        SystemTheme.dark = false
        const app = makeApp('{"onboarded":true}')
        tryCompare(AppController, "ready", true)
        const root = findChild(app, "root")
        compare(root.color.toString(), "#f4f3f5")
        SystemTheme.dark = true
        compare(root.color.toString(), "#0f1013")
        compare(findChild(app, "highlight").color.toString(), "#2c2e35")
        SystemTheme.dark = false
        compare(root.color.toString(), "#f4f3f5")
        compare(findChild(app, "highlight").color.toString(), "#e6e5e8")
    }

    // Two quick presses move one page each time the page has come to rest, never past a page
    // that was not shown: from the second page they end on the third, not finished.
    function test_quick_presses_never_skip_a_page() {
        const app = makeApp("{}")
        tryCompare(AppController, "ready", true)
        const screen = findChild(app, "onboarding")
        const next = findChild(app, "next")
        mouseClick(next)
        mouseClick(next)
        tryCompare(screen, "index", 1)
        compare(findChild(app, "pages").currentIndex, 1)
        mouseClick(next)
        mouseClick(next)
        tryCompare(screen, "index", 2)
        compare(next.text, "开始使用")
        compare(AppController.onboarded, false)
        compare(showing(app), "onboarding")
    }

    function test_skip_finishes() {
        const app = makeApp("{}")
        tryCompare(AppController, "ready", true)
        mouseClick(findChild(app, "skip"))
        tryCompare(AppController, "onboarded", true)
        compare(showing(app), "shell")
    }

    function test_shell_tabs() {
        const app = makeApp('{"onboarded":true}')
        tryCompare(AppController, "ready", true)
        compare(showing(app), "shell")
        const labels = ["首页", "所有位置", "我的"]
        for (let i = 0; i < 3; ++i) {
            const tab = findChild(app, "tab:" + labels[i])
            compare(tab.Accessible.name, labels[i])
            // As assistive technology hears it: a button, checked when selected.
            const announced = Fixture.announced(tab)
            compare([announced.role, announced.checked], [Accessible.Button, i === 0])
            compare(tab.selected, i === 0)
            compare(findChild(tab, "highlight").visible, i === 0)
        }
        const home = findChild(app, "page:首页")
        compare(home.visible, true)
        // A tab page is made when its tab is first shown.
        compare(findChild(app, "page:我的"), null)
        compare(findChild(app, "page:所有位置"), null)
        mouseClick(findChild(app, "tab:我的"))
        const me = findChild(app, "page:我的")
        compare(me.visible, true)
        compare(home.visible, false)
        compare(findChild(app, "tab:我的").selected, true)
        compare(findChild(app, "tab:首页").selected, false)
        // A hidden page is kept, not made anew, when its tab comes back.
        mouseClick(findChild(app, "tab:首页"))
        compare(findChild(app, "page:首页"), home)
        compare(home.visible, true)
        compare(me.visible, false)
        mouseClick(findChild(app, "tab:我的"))
        compare(findChild(app, "page:我的"), me)
    }

    Component {
        id: windowComponent
        Window {
            property alias app: root
            width: 430
            height: 860
            DorvikaApp { id: root }
        }
    }

    function test_close_request_stops_the_tunnel_first() {
        const controller = Fixture.controller('{"onboarded":true}')
        const window = createTemporaryObject(windowComponent, testCase)
        window.show()
        tryCompare(controller, "ready", true)
        compare(Fixture.shutdowns(controller), 0)
        // The first close is refused until the shutdown has finished; then the window closes.
        window.close()
        tryVerify(() => Fixture.shutdowns(controller) === 1)
        tryCompare(window, "visible", false)
        compare(Fixture.shutdowns(controller), 1)
    }

    function test_an_unreadable_book_is_said_so_and_tried_again() {
        const controller = Fixture.controller('{"onboarded":true}')
        Fixture.setUnreadable(controller, "Permission denied")
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(findChild(app, "root"), "showing", "unreadable")
        compare(controller.ready, false)
        compare(findChild(app, "unreadableReason").text, "Permission denied")
        verify(findChild(app, "unreadableFile").text.endsWith("lines.json"))

        mouseClick(findChild(app, "retry"))
        compare(showing(app), "unreadable") // still unreadable
        Fixture.setUnreadable(controller, "")
        mouseClick(findChild(app, "retry"))
        tryCompare(findChild(app, "root"), "showing", "shell")
    }

    function test_a_book_set_aside_is_told_once() {
        const controller = Fixture.controller('{"onboarded":true}')
        Fixture.setBookCopy(controller, "/data/lines.json.unreadable-20261215-070000")
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        const message = findChild(app, "message")
        tryCompare(message, "visible", true)
        verify(message.Accessible.name.indexOf("lines.json.unreadable-20261215-070000") >= 0, message.Accessible.name)
        compare(controller.notice, "")
    }

    function lineWhere(controller, test) {
        for (let i = 0; i < controller.lines.count; ++i) {
            const line = controller.lines.get(i)
            if (test(line))
                return line
        }
        return null
    }

    function pinKinds(controller) {
        const kinds = {}
        for (const pin of Fixture.pins(controller))
            kinds[pin.id] = pin.kind
        return JSON.stringify(kinds)
    }

    function test_mapPins_by_status() {
        const controller = Fixture.controller("{}")
        controller.start()
        tryCompare(controller, "ready", true)
        compare(pinKinds(controller), "{}")
        let added = -1
        controller.importTextAsync([tokyo, hongKong, tokyo2, americaOnly, nowhere].join("\n")).then(result => added = result.added)
        tryVerify(() => added === 5)
        // Disconnected: the line a connect would use (the first, none measured fast) is chosen. Two
        // Tokyo lines give one pin, a line naming only a country a pin at its first city, and a line
        // with no known place none.
        compare(pinKinds(controller),
                JSON.stringify({ "jp-tokyo": "chosen", "hk-hong-kong": "normal", "us-los-angeles": "normal" }))
        const steps = [
            { status: TunnelStatus.Connecting, kinds: { "jp-tokyo": "normal", "hk-hong-kong": "chosen", "us-los-angeles": "normal" } },
            { status: TunnelStatus.Connected, kinds: { "jp-tokyo": "normal", "hk-hong-kong": "live", "us-los-angeles": "normal" } },
            { status: TunnelStatus.Paused, kinds: { "jp-tokyo": "normal", "hk-hong-kong": "chosen", "us-los-angeles": "normal" } },
            { status: TunnelStatus.Disconnected, kinds: { "jp-tokyo": "chosen", "hk-hong-kong": "normal", "us-los-angeles": "normal" } }
        ]
        const hongKongLink = lineWhere(controller, line => line.cityId === "hk-hong-kong").link
        for (const step of steps) {
            Fixture.sendState(controller, step.status, step.status === TunnelStatus.Disconnected ? "" : hongKongLink)
            tryVerify(() => controller.status === step.status, 1000, "status " + step.status)
            compare(pinKinds(controller), JSON.stringify(step.kinds), "status " + step.status)
        }
        // Connected through a line with no known place: no pin is live or chosen.
        const nowhereLink = lineWhere(controller, line => line.name.startsWith("Mars")).link
        Fixture.sendState(controller, TunnelStatus.Connected, nowhereLink)
        tryVerify(() => controller.status === TunnelStatus.Connected)
        compare(pinKinds(controller),
                JSON.stringify({ "jp-tokyo": "normal", "hk-hong-kong": "normal", "us-los-angeles": "normal" }))
    }

    // Pictures of the onboarding pages and the shell in both themes, in build/screenshots.
    function test_pictures(data) {
        pictureIn(data)
        const app = makeApp("{}")
        tryCompare(AppController, "ready", true)
        const screen = findChild(app, "onboarding")
        for (let page = 0; page < 3; ++page) {
            tryCompare(screen, "index", page)
            tryCompare(findChild(app, "mark" + page), "width", 22)
            picture(app, "onboarding-" + (page + 1))
            mouseClick(findChild(app, "next"))
        }
        tryCompare(AppController, "onboarded", true)
        tryVerify(() => findChild(app, "tab:首页") !== null)
        picture(app, "shell")

        const unreadable = Fixture.controller('{"onboarded":true}')
        Fixture.setUnreadable(unreadable, "Permission denied")
        const page = createTemporaryObject(appComponent, testCase, { controller: unreadable })
        tryCompare(findChild(page, "root"), "showing", "unreadable")
        picture(page, "unreadable-book")
    }
}
