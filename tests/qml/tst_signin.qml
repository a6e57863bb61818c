import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The sign-in screen from the me tab, against a real controller and a loopback panel over real TLS.
ThemedTestCase {
    id: testCase
    name: "SignIn"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string loginPath: "/api/v1/passport/auth/login"
    readonly property string registerPath: "/api/v1/passport/auth/register"
    readonly property string membershipPath: "/api/v1/user/getSubscribe"

    // A panel that lets everyone in.
    function openPanel() {
        const panel = Fixture.panel()
        panel.answer(loginPath, 200, { data: { auth_data: "token-1" } })
        panel.answer(registerPath, 200, { data: { auth_data: "token-2" } })
        panel.answer(membershipPath, 200, { data: { plan: { name: "试用" }, expired_at: 0, transfer_enable: 0 } })
        return panel
    }

    // The app with the sign-in screen open from the me tab's button.
    function signInScreen(panel) {
        const controller = Fixture.controller('{"onboarded":true}', false, panel)
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "tab:我的") !== null)
        mouseClick(findChild(app, "tab:我的"))
        mouseClick(findChild(findChild(app, "page:我的"), "accountButton"))
        tryVerify(() => findChild(app, "signInScreen") !== null)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        return app
    }

    function part(app, name) {
        return findChild(findChild(app, "signInScreen"), name)
    }

    function shownError(app) {
        const error = part(app, "error")
        return error.visible ? error.Accessible.name : ""
    }

    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    function switchTo(app, mode) {
        mouseClick(part(app, "mode:" + mode))
    }

    function fill(app, email, password) {
        part(app, "emailField").text = email
        part(app, "passwordField").text = password
    }

    function test_check_data() {
        const good = "wang@example.com"
        return [
            { tag: "no dot after the @", email: "wang@example", password: "secret", error: "请填写正确的邮箱" },
            { tag: "two @", email: "wang@li@example.com", password: "secret", error: "请填写正确的邮箱" },
            { tag: "a space inside", email: "wang li@example.com", password: "secret", error: "请填写正确的邮箱" },
            { tag: "nothing at all: the address comes first", email: "", password: "", error: "请填写正确的邮箱" },
            { tag: "no password", email: good, password: "", error: "请填写密码" },
            { tag: "spaces around are trimmed", email: "  " + good + "\t", password: "secret", sent: good },
            { tag: "two dots", email: "wang@mail.example.com", password: "secret", sent: "wang@mail.example.com" },
            { tag: "one-letter top level", email: "wang@example.c", password: "secret", sent: "wang@example.c" },
            { tag: "one-letter password signs in", email: good, password: "x", sent: good },
            { tag: "the password is never trimmed", email: good, password: " pass ", sent: good },
            { tag: "one-letter password in register mode", register: true, email: good, password: "x",
              error: "密码至少 8 位" },
            { tag: "seven letters in register mode", register: true, email: good, password: "1234567",
              error: "密码至少 8 位" },
            // Counted in UTF-16 code units: four emoji are eight.
            { tag: "four emoji register", register: true, email: good, password: "😀😀😀😀", sent: good },
            { tag: "eight letters register", register: true, email: good, password: "12345678", sent: good },
        ]
    }

    function test_check(data) {
        const panel = openPanel()
        const app = signInScreen(panel)
        if (data.register)
            switchTo(app, "注册")
        fill(app, data.email, data.password)
        mouseClick(part(app, "submitButton"))
        if (data.error) {
            compare(shownError(app), data.error)
            compare(panel.requests(loginPath).length + panel.requests(registerPath).length, 0)
            compare(findChild(app, "signInScreen") !== null, true)
            return
        }
        const path = data.register ? registerPath : loginPath
        tryVerify(() => panel.requests(path).length === 1)
        compare(panel.requests(path)[0], { email: data.sent, password: data.password })
        tryVerify(() => findChild(app, "signInScreen") === null)
        compare(AppController.email, data.sent)
        tryVerify(() => messageText(app) === (data.register ? "注册成功，送你 7 天免费试用" : "已登录"))
        compare(findChild(findChild(app, "page:我的"), "menu:账号").subtitle, data.sent)
    }

    function test_modes() {
        const app = signInScreen(openPanel())
        const page = findChild(app, "signInScreen")
        const looks = register => ({
            title: page.title, hint: part(app, "passwordField").placeholderText, note: part(app, "trialNote").visible,
            button: part(app, "submitButton").text, raised: part(app, "mode:" + (register ? "注册" : "登录")).Accessible.checked
        })
        compare(looks(false), { title: "登录", hint: "密码", note: false, button: "登录", raised: true })

        // An error goes with a change of mode.
        mouseClick(part(app, "submitButton"))
        compare(shownError(app), "请填写正确的邮箱")
        switchTo(app, "注册")
        compare(shownError(app), "")
        compare(looks(true), { title: "注册", hint: "密码（至少 8 位）", note: true, button: "注册并开始试用", raised: true })
        // Assistive technology knows the field by one name in both modes.
        compare(part(app, "passwordField").Accessible.name, "密码")
        const raised = part(app, "raisedHalf")
        tryCompare(raised, "x", 3 + part(app, "modeSwitch").width / 2)
        mouseClick(part(app, "submitButton"))
        compare(shownError(app), "请填写正确的邮箱")
        // The keyboard reaches the halves too.
        part(app, "mode:登录").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(shownError(app), "")
        compare(looks(false), { title: "登录", hint: "密码", note: false, button: "登录", raised: true })
        tryCompare(raised, "x", 3)
    }

    function test_refusal_while_and_after_busy() {
        const panel = openPanel()
        panel.answer(registerPath, 422, { message: "邮箱已被注册" })
        const app = signInScreen(panel)
        switchTo(app, "注册")
        fill(app, "wang@example.com", "12345678")
        panel.hold()
        mouseClick(part(app, "submitButton"))
        tryCompare(part(app, "busyRing"), "visible", true)
        compare(part(app, "emailField").enabled, false)
        compare(part(app, "passwordField").enabled, false)

        // Nothing switches the mode or sends again while the request runs.
        switchTo(app, "登录")
        part(app, "mode:登录").Accessible.pressAction()
        compare(findChild(app, "signInScreen").title, "注册")
        mouseClick(part(app, "submitButton"))
        keyClick(Qt.Key_Return)
        tryVerify(() => panel.requests(registerPath).length === 1)

        // The panel's own words, under the fields, which stay filled and can be edited again.
        panel.release()
        tryVerify(() => shownError(app) === "邮箱已被注册")
        compare(part(app, "busyRing").visible, false)
        compare(part(app, "emailField").text, "wang@example.com")
        compare(part(app, "passwordField").text, "12345678")
        compare(part(app, "emailField").enabled, true)
        compare(part(app, "passwordField").enabled, true)
        compare(panel.requests(registerPath).length, 1)
        compare(AppController.signedIn, false)
        switchTo(app, "登录")
        compare(shownError(app), "")
    }

    function test_leaving_while_busy_signs_in_silently() {
        const panel = openPanel()
        const app = signInScreen(panel)
        fill(app, "wang@example.com", "secret")
        panel.hold()
        mouseClick(part(app, "submitButton"))
        tryVerify(() => panel.requests(loginPath).length === 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(app, "signInScreen") === null)
        panel.release()
        tryCompare(AppController, "signedIn", true)
        tryVerify(() => AppController.membership !== null)
        compare(messageText(app), "")
        compare(findChild(app, "pageStack").depth, 1)
    }

    function test_by_keyboard() {
        const panel = openPanel()
        const app = signInScreen(panel)
        const email = part(app, "emailField")
        const password = part(app, "passwordField")
        compare(email.Accessible.name, "邮箱")
        compare(password.Accessible.name, "密码")
        mouseClick(email)
        for (const c of "wang@example.com")
            keyClick(c)
        keyClick(Qt.Key_Return)
        verify(password.activeFocus)
        for (const c of "pw")
            keyClick(c)

        // The eye shows and hides the password.
        const eye = part(app, "eyeButton")
        compare(password.echoMode, TextInput.Password)
        compare(eye.Accessible.name, "显示密码")
        mouseClick(eye)
        compare(password.echoMode, TextInput.Normal)
        compare(eye.Accessible.name, "隐藏密码")
        eye.Accessible.pressAction()
        compare(password.echoMode, TextInput.Password)

        password.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(() => panel.requests(loginPath).length === 1)
        compare(panel.requests(loginPath)[0], { email: "wang@example.com", password: "pw" })
        tryCompare(AppController, "signedIn", true)
    }

    function test_pictures(data) {
        pictureIn(data)
        const panel = openPanel()
        panel.answer(loginPath, 422, { message: "邮箱或密码错误" })
        const app = signInScreen(panel)
        fill(app, "wang@example.com", "secret")
        mouseClick(part(app, "submitButton"))
        tryVerify(() => shownError(app) !== "")
        picture(app, "sign-in-error")
        switchTo(app, "注册")
        panel.hold()
        fill(app, "wang@example.com", "12345678")
        mouseClick(part(app, "submitButton"))
        tryCompare(part(app, "busyRing"), "visible", true)
        tryCompare(part(app, "raisedHalf"), "x", 3 + part(app, "modeSwitch").width / 2)
        pictureNow(app, "sign-in-register-busy") // the ring keeps turning
        panel.release()
    }
}
