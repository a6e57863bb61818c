import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The me tab and the account screen against a real controller over an in-memory platform
// controller and, where the membership matters, a loopback panel over real TLS.
ThemedTestCase {
    id: testCase
    name: "Account"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }

    readonly property string email: "wang@example.com"
    readonly property string membershipPath: "/api/v1/user/getSubscribe"
    readonly property string expiredMessage: "登录已过期，请重新登录"
    readonly property real gib: 1073741824

    function book(signedIn) {
        const value = { onboarded: true, lines: [] }
        if (signedIn)
            value.account = { email: email, auth: "token-1" }
        return JSON.stringify(value)
    }

    // A panel whose membership answer is `membership` (the "data" object), or the given status.
    function panelWith(membership, status) {
        const panel = Fixture.panel()
        panel.answer(membershipPath, status ?? 200, status && status !== 200 ? { message: "坏了" }
                                                                             : { data: membership })
        return panel
    }

    // The app on the me tab.
    function meTab(signedIn, panel) {
        const controller = Fixture.controller(book(signedIn), false, panel ?? null)
        const app = createTemporaryObject(appComponent, testCase)
        tryCompare(controller, "ready", true)
        tryVerify(() => findChild(app, "tab:我的") !== null)
        mouseClick(findChild(app, "tab:我的"))
        const me = findChild(app, "page:我的")
        tryCompare(me, "visible", true)
        return app
    }

    function me(app) {
        return findChild(app, "page:我的")
    }

    function settled(app) {
        tryCompare(findChild(app, "pageStack"), "busy", false)
    }

    function accountScreenOf(app) {
        mouseClick(findChild(me(app), "menu:账号"))
        let page = null
        tryVerify(() => (page = findChild(app, "accountScreen")) !== null)
        settled(app)
        return page
    }

    function messageText(app) {
        const message = findChild(app, "message")
        return message.visible ? message.Accessible.name : ""
    }

    function popupChild(name) {
        return findChild(T.Overlay.overlay, name)
    }

    // Answers the sign-out question.
    function answerDialog(accept) {
        tryVerify(() => popupChild("accept") !== null && popupChild("accept").visible)
        waitForRendering(popupChild("accept"))
        compare(popupChild("accept").text, "退出")
        compare(popupChild("accept").textColor, Theme.danger)
        compare(popupChild("cancel").text, "取消")
        mouseClick(popupChild(accept ? "accept" : "cancel"))
        tryVerify(() => popupChild("accept") === null)
    }

    function test_size_text_data() {
        return [
            { tag: "nothing", bytes: 0, text: "0 MB" },
            { tag: "a half rounds up", bytes: 1.5 * 1048576, text: "2 MB" },
            { tag: "just under 1 GiB", bytes: gib - 1, text: "1024 MB" },
            { tag: "1 GiB", bytes: gib, text: "1.0 GB" },
            { tag: "1.5 GiB", bytes: 1.5 * gib, text: "1.5 GB" },
            { tag: "99.94 GiB keeps a decimal", bytes: 99.94 * gib, text: "99.9 GB" },
            { tag: "100 GiB", bytes: 100 * gib, text: "100 GB" },
            { tag: "1000.4 GiB", bytes: 1000.4 * gib, text: "1000 GB" },
        ]
    }

    function test_size_text(data) {
        compare(Format.sizeText(data.bytes), data.text)
    }

    function test_membership_row_data() {
        const end = new Date(2026, 2, 7, 23, 30)
        return [
            { tag: "not yet read", membership: null, title: "正在读取…", subtitle: null },
            { tag: "no plan", membership: { planName: "", expiresAt: end, expired: false, daysLeft: 3 },
              title: "还没有会员", subtitle: "买个套餐就能用所有线路" },
            { tag: "no end date", membership: { planName: "年付", expiresAt: null, expired: false, daysLeft: null },
              title: "年付", subtitle: "长期有效" },
            { tag: "expired", membership: { planName: "年付", expiresAt: end, expired: true, daysLeft: 0 },
              title: "年付", subtitle: "已于 2026-03-07 到期" },
            { tag: "running", membership: { planName: "年付", expiresAt: end, expired: false, daysLeft: 12 },
              title: "年付", subtitle: "2026-03-07 到期 · 还剩 12 天" },
        ]
    }

    function test_membership_row(data) {
        const row = Format.membershipRow(data.membership)
        compare(row.title, data.title)
        compare(row.subtitle, data.subtitle)
    }

    function test_me_tab_signed_out() {
        const app = meTab(false)
        const page = me(app)
        const account = findChild(page, "menu:账号")
        compare(account.subtitle, "还没有登录")
        const button = findChild(page, "accountButton")
        compare(button.text, "登录 / 注册")
        compare(Qt.colorEqual(button.textColor, Theme.onSurface), true)
        compare(findChild(page, "version").text, "版本 1.0.0 测试版")
        compare(Qt.colorEqual(findChild(findChild(page, "menu:推荐好友"), "rowIcon").iconColor, "#3E63F5"), true)
    }

    function test_me_tab_signed_out_entries_data() {
        const signIn = app => findChild(app, "signInScreen") !== null && findChild(app, "accountScreen") === null
        const notYet = "通知和邀请好友在正式版上线" // notifications and the referral are not there yet
        return [
            { tag: "the account row", entry: "menu:账号", opens: signIn },
            { tag: "the sign-in button", entry: "accountButton", opens: signIn },
            { tag: "notifications", entry: "menu:通知", message: notYet },
            { tag: "the referral", entry: "menu:推荐好友", message: notYet },
            { tag: "settings", entry: "menu:设置", opens: app => findChild(app, "settingsPage") !== null },
            { tag: "help", entry: "menu:帮助",
              opens: app => findChild(findChild(app, "pageStack"), "question") !== null,
              back: app => mouseClick(findChild(findChild(app, "pageStack").currentItem, "back")) }
        ]
    }

    // What each entry of the signed-out me tab does; a page it opens goes back to the tab.
    function test_me_tab_signed_out_entries(data) {
        const app = meTab(false)
        mouseClick(findChild(me(app), data.entry))
        if (data.message) {
            tryVerify(() => messageText(app) === data.message)
            compare(findChild(app, "pageStack").depth, 1)
            return
        }
        tryVerify(() => data.opens(app))
        settled(app)
        if (data.back)
            data.back(app)
        else
            AppFrame.back()
        settled(app)
        compare(findChild(app, "pageStack").depth, 1)
    }

    function test_sign_out_from_the_me_tab_asks_first() {
        const app = meTab(true)
        const page = me(app)
        compare(findChild(page, "menu:账号").subtitle, email)
        const button = findChild(page, "accountButton")
        compare(button.text, "退出登录")
        compare(Qt.colorEqual(button.textColor, "#B3261E"), true)

        // Cancelling keeps the account.
        mouseClick(button)
        answerDialog(false)
        compare(AppController.signedIn, true)

        // Confirming signs out.
        button.Accessible.pressAction()
        answerDialog(true)
        tryCompare(AppController, "signedIn", false)
        compare(findChild(page, "menu:账号").subtitle, "还没有登录")
        compare(button.text, "登录 / 注册")
    }

    function test_account_screen_shows_the_membership_data() {
        const now = Math.floor(Date.now() / 1000)
        const plan = { name: "季付" }
        return [
            { tag: "36 hours left", answer: { plan: plan, expired_at: now + 36 * 3600, u: 1.5 * 1048576, d: 0,
                                             transfer_enable: 100 * gib },
              end: now + 36 * 3600, subtitle: " 到期 · 还剩 1 天", red: false, traffic: ["已用 2 MB", "本期共 100 GB"],
              button: "续费 / 升级" },
            { tag: "expired yesterday", answer: { plan: plan, expired_at: now - 86400, u: gib, d: gib / 2,
                                                 transfer_enable: 2 * gib },
              end: now - 86400, subtitle: "已于 ", red: true, traffic: ["已用 1.5 GB", "本期共 2.0 GB"],
              button: "购买会员" },
            { tag: "no allowance: no traffic row", answer: { plan: plan, expired_at: 0, u: 5, d: 5, transfer_enable: 0 },
              subtitle: "长期有效", red: false, traffic: null, button: "续费 / 升级" },
            { tag: "no plan", answer: { plan: null, expired_at: 0, transfer_enable: gib },
              title: "还没有会员", subtitle: "买个套餐就能用所有线路", red: false, traffic: null, button: "购买会员" },
            // Values out of range are said to be unknown, never shown as if they were real.
            { tag: "an end 1e15 s away, negative traffic used",
              answer: { plan: plan, expired_at: 1e15, u: -5, d: 0, transfer_enable: gib },
              subtitle: "到期时间未知", red: false, traffic: ["已用 未知", "本期共 1.0 GB"], button: "续费 / 升级" },
            { tag: "an end before 1970, a negative allowance",
              answer: { plan: plan, expired_at: -86400, u: 0, d: 0, transfer_enable: -1 },
              subtitle: "到期时间未知", red: false, traffic: ["已用 0 MB", "本期共 未知"], button: "续费 / 升级" },
            { tag: "an end in the year 10000",
              answer: { plan: plan, expired_at: 253402473600, u: 0, d: 0, transfer_enable: 0 },
              subtitle: "到期时间未知", red: false, traffic: null, button: "续费 / 升级" },
        ]
    }

    function test_account_screen_shows_the_membership(data) {
        const app = meTab(true, panelWith(data.answer))
        const page = accountScreenOf(app)
        const membershipRow = findChild(page, "membershipRow")
        tryVerify(() => AppController.membership !== null)
        compare(findChild(page, "emailRow").subtitle, "登录邮箱")
        compare(findChild(page, "emailRow").title, email)
        compare(membershipRow.title, data.title ?? "季付")
        const date = data.end ? Qt.formatDate(new Date(data.end * 1000), "yyyy-MM-dd") : ""
        const subtitle = membershipRow.subtitle
        if (data.subtitle === "已于 ")
            compare(subtitle, "已于 " + date + " 到期")
        else if (data.end)
            compare(subtitle, date + data.subtitle)
        else
            compare(subtitle, data.subtitle)
        compare(Qt.colorEqual(findChild(membershipRow, "rowIcon").iconColor, data.red ? "#B3261E" : Theme.onSurface), true)
        const traffic = findChild(page, "trafficRow")
        compare(traffic.visible, data.traffic !== null)
        if (data.traffic) {
            compare(traffic.title, data.traffic[0])
            compare(traffic.subtitle, data.traffic[1])
        }
        const button = findChild(page, "memberCentreButton")
        compare(button.text, data.button)
        compare(button.height, 48)
        // The platform here opens no browser: the address is given to open by hand.
        mouseClick(button)
        tryVerify(() => messageText(app) === "打不开浏览器，请在浏览器里打开 127.0.0.1")
    }

    function test_refresh_failures_data() {
        return [
            { tag: "quiet failure on opening", status: 500, by: "", message: "", closes: false },
            { tag: "loud failure on pull", status: 500, by: "pull", message: "服务器开小差了，请稍后再试", closes: false },
            { tag: "loud failure on 刷新", status: 500, by: "button", message: "服务器开小差了，请稍后再试", closes: false },
            { tag: "expired sign-in on opening", status: 401, by: "", message: expiredMessage, closes: true },
            { tag: "expired sign-in on pull", status: 403, by: "pull", message: expiredMessage, closes: true },
            { tag: "expired sign-in on 刷新", status: 401, by: "button", message: expiredMessage, closes: true },
        ]
    }

    function test_refresh_failures(data) {
        // The start reads the membership; then the panel fails when the page opens or on a pull.
        const panel = panelWith({ plan: { name: "季付" }, expired_at: 0, transfer_enable: 0 })
        const app = meTab(true, panel)
        tryVerify(() => AppController.membership !== null)
        if (data.by === "")
            panel.answer(membershipPath, data.status, { message: "坏了" })
        const page = accountScreenOf(app)
        tryVerify(() => panel.requests(membershipPath).length === 2)
        if (data.by !== "") {
            panel.answer(membershipPath, data.status, { message: "坏了" })
            const list = findChild(page, "accountList")
            if (data.by === "pull")
                mouseDrag(list, list.width / 2, 100, 0, 300)
            else
                mouseClick(findChild(page, "refreshButton"))
            tryCompare(findChild(page, "spinner"), "visible", true)
            tryVerify(() => panel.requests(membershipPath).length === 3)
            if (!data.closes)
                tryCompare(findChild(page, "spinner"), "visible", false)
        }
        if (data.message !== "")
            tryVerify(() => messageText(app) === data.message)
        if (data.closes) {
            tryVerify(() => findChild(app, "accountScreen") === null)
            compare(AppController.signedIn, false)
            compare(findChild(me(app), "menu:账号").subtitle, "还没有登录")
        } else {
            wait(50)
            compare(messageText(app), data.message)
            compare(findChild(app, "accountScreen"), page)
            compare(AppController.signedIn, true)
        }
    }

    function test_sign_out_from_the_account_screen_closes_it() {
        const app = meTab(true, panelWith({ plan: { name: "季付" }, expired_at: 0, transfer_enable: 0 }))
        const page = accountScreenOf(app)
        const button = findChild(page, "signOutButton")
        compare(Qt.colorEqual(button.textColor, "#B3261E"), true)
        mouseClick(button)
        answerDialog(false)
        compare(findChild(app, "accountScreen"), page)
        mouseClick(button)
        answerDialog(true)
        tryVerify(() => findChild(app, "accountScreen") === null)
        compare(AppController.signedIn, false)
        compare(findChild(me(app), "menu:账号").subtitle, "还没有登录")
    }

    function test_pictures(data) {
        pictureIn(data)
        const signedOut = meTab(false)
        picture(signedOut, "me-signed-out")
        const now = Math.floor(Date.now() / 1000)
        const app = meTab(true, panelWith({ plan: { name: "季付" }, expired_at: now + 20 * 86400,
                                            u: 12.3 * gib, d: 4 * gib, transfer_enable: 100 * gib }))
        picture(app, "me-signed-in")
        accountScreenOf(app)
        tryVerify(() => AppController.membership !== null)
        picture(app, "account")
    }
}
