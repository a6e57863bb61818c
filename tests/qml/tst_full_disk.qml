import QtQuick
import QtTest
import QtQuick.Templates as T
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// Changes asked for on a full disk: the screen that asked says why, nothing changes in the window or
// in lines.json, and the same request goes through once the disk has room again. A real controller
// over the real platform controller and the stand-in core, its data folder on a small disk.
TestCase {
    id: testCase
    name: "FullDisk"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string tokyo: "vless://id@127.0.0.1:9#东京 01"
    readonly property string osaka: "vless://id@127.0.0.2:9#大阪 01"
    readonly property string notSaved: "没有保存：磁盘满了（No space left on device）"

    function init() {
        SystemTheme.dark = false
        Fixture.setClipboard("")
    }

    function cleanup() {
        Fixture.freeSmallDisk()
    }

    // A panel that lets everyone in.
    function openPanel() {
        const panel = Fixture.panel()
        panel.answer("/api/v1/passport/auth/login", 200, { data: { auth_data: "token-1" } })
        panel.answer("/api/v1/user/getSubscribe", 200, { data: { plan: { name: "试用" }, expired_at: 0, transfer_enable: 0 } })
        return panel
    }

    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    function popupChild(name) {
        return findChild(T.Overlay.overlay, name)
    }

    function settled(app) {
        tryCompare(findChild(app, "pageStack"), "busy", false)
    }

    function openLines(app) {
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "menu:我的线路") !== null)
        settled(app)
        mouseClick(findChild(app, "menu:我的线路"))
        tryVerify(() => findChild(app, "linesScreen") !== null)
        settled(app)
    }

    function openChinaDirect(app) {
        mouseClick(findChild(app, "smartRouting"))
        tryVerify(() => findChild(app, "settingsPage") !== null)
        settled(app)
        mouseClick(findChild(findChild(app, "settingsPage"), "feature:chinaDirect"))
        tryVerify(() => findChild(app, "featureSheet") !== null)
        tryCompare(findChild(app, "featureSheet"), "position", 1)
    }

    function chinaDirectSwitch(app) {
        return findChild(findChild(app, "featureSheet").contentItem, "switch")
    }

    function openSignIn(app) {
        mouseClick(findChild(app, "tab:我的"))
        mouseClick(findChild(findChild(app, "page:我的"), "accountButton"))
        tryVerify(() => findChild(app, "signInScreen") !== null)
        settled(app)
    }

    function signInPart(app, name) {
        return findChild(findChild(app, "signInScreen"), name)
    }

    function renameTokyo(app) {
        mouseClick(findChild(findChild(app, "linesScreen"), "line:" + tokyo))
        let sheet = null
        tryVerify(() => (sheet = findChild(app, "lineActionsSheet")) !== null)
        tryCompare(sheet, "position", 1)
        mouseClick(findChild(sheet.contentItem, "action:rename"))
        tryVerify(() => popupChild("nameField") !== null && popupChild("nameField").activeFocus)
        popupChild("nameField").text = "新名字"
        mouseClick(popupChild("save"))
        tryVerify(() => findChild(app, "renameDialog") === null)
    }

    // open: shows the screen; act: asks for the change there; said: where that screen tells a failure;
    // done: whether the change shows; after: the message once it went through ("" for none).
    function test_a_change_not_saved_is_said_and_not_shown_data() {
        return [
            { tag: "import", open: openLines,
              act: app => { Fixture.setClipboard(osaka); findChild(app, "linesScreen").importClipboard() },
              said: messageText, done: app => AppController.lines.count === 2, after: "已导入 1 条线路" },
            { tag: "rename", open: openLines, act: renameTokyo, said: messageText,
              done: app => AppController.lines.get(0).name === "新名字", after: "" },
            { tag: "routing switch", open: openChinaDirect, act: app => mouseClick(chinaDirectSwitch(app)),
              said: messageText,
              done: app => !AppController.chinaDirect && !chinaDirectSwitch(app).checked, after: "" },
            { tag: "sign-in", panel: true, open: openSignIn,
              act: app => {
                  signInPart(app, "emailField").text = "a@example.com"
                  signInPart(app, "passwordField").text = "secret"
                  mouseClick(signInPart(app, "submitButton"))
              },
              said: app => signInPart(app, "error").visible ? signInPart(app, "error").text : "",
              done: app => AppController.signedIn, after: "已登录" },
            // The connect records the line's country before it starts the core.
            { tag: "connect", open: () => {}, act: app => mouseClick(findChild(app, "connectButton")),
              said: messageText, done: app => AppController.recent.length === 1, after: "" },
        ]
    }

    function test_a_change_not_saved_is_said_and_not_shown(data) {
        const book = JSON.stringify({ onboarded: true, lines: [{ name: "东京 01", link: tokyo }] })
        const controller = Fixture.controllerOnSmallDisk(book, data.panel ? openPanel() : null)
        if (!controller)
            skip("no small disk here: it needs root")
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "smartRouting") !== null)
        data.open(app)
        const saved = Fixture.linesFileText(controller)
        const name = controller.lines.get(0).name

        Fixture.fillSmallDisk()
        data.act(app)
        tryVerify(() => data.said(app) === notSaved, 5000, "says why")
        verify(!data.done(app), "the change does not show")
        compare(controller.lines.get(0).name, name)
        compare(controller.recent, [])
        compare(controller.status, TunnelStatus.Disconnected)
        verify(messageText(app) !== "已登录")
        compare(Fixture.linesFileText(controller), saved)

        Fixture.freeSmallDisk()
        data.act(app)
        tryVerify(() => data.done(app), 5000, "goes through with room on the disk")
        verify(Fixture.linesFileText(controller) !== saved)
        if (data.after !== "")
            tryVerify(() => messageText(app) === data.after)
    }
}
