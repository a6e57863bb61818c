import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The pieces every screen uses around itself, inside the real root: pages over the shell, the
// transient message, the bottom sheet, the two-button dialog and the pull-to-refresh header.
ThemedTestCase {
    id: testCase
    name: "Frame"
    width: 430
    height: 860
    when: windowShown
    visible: true

    Component { id: appComponent; DorvikaApp {} }
    Component {
        id: pageComponent
        Rectangle {
            objectName: "pushed"
            color: Theme.background
            Button {
                objectName: "pageBack"
                text: "返回"
                onClicked: AppFrame.back()
            }
        }
    }
    Component {
        id: sheetComponent
        BottomSheet {
            id: sheet
            DialogButton { objectName: "five"; text: "暂停 5 分钟"; onClicked: sheet.finish(5) }
            DialogButton { text: "暂停 15 分钟"; onClicked: sheet.finish(15) }
        }
    }

    function makeShell() {
        Fixture.controller('{"onboarded":true}')
        const app = createTemporaryObject(appComponent, testCase)
        tryVerify(() => findChild(app, "pageStack") !== null)
        return app
    }

    // The first item named name among the window's popups.
    function popupChild(name) {
        return findChild(T.Overlay.overlay, name)
    }

    function test_pages_come_back_by_every_way_back_data() {
        return [
            { tag: "Escape", back: stack => keyClick(Qt.Key_Escape) },
            { tag: "Alt+Left", back: stack => keyClick(Qt.Key_Left, Qt.AltModifier) },
            { tag: "the mouse's back button", back: stack => mouseClick(stack, stack.width / 2, stack.height / 2, Qt.BackButton) },
            { tag: "the page's back control", back: stack => mouseClick(findChild(stack, "pageBack")) }
        ]
    }

    function test_pages_come_back_by_every_way_back(data) {
        const app = makeShell()
        const stack = findChild(app, "pageStack")
        compare(AppFrame.back(), false)
        const page = AppFrame.push(pageComponent)
        verify(page !== null)
        tryCompare(stack, "busy", false)
        compare(stack.depth, 2)
        compare(stack.currentItem, page)
        data.back(stack)
        tryCompare(stack, "depth", 1)
        tryCompare(stack, "busy", false)
        verify(findChild(app, "tab:首页").visible)
        // The shell itself stays.
        keyClick(Qt.Key_Escape)
        compare(stack.depth, 1)
    }

    function test_one_message_at_a_time_above_the_tab_bar() {
        const app = makeShell()
        const host = findChild(app, "messages")
        host.duration = 150
        AppFrame.showMessage("第一条")
        AppFrame.showMessage("还没有能用的线路")
        const bubble = findChild(host, "message")
        compare(bubble.visible, true)
        compare(bubble.Accessible.name, "还没有能用的线路")
        compare(bubble.Accessible.role, Accessible.AlertMessage)
        const tab = findChild(app, "tab:首页")
        const bubbleBottom = bubble.mapToItem(app, 0, bubble.height).y
        verify(bubbleBottom < tab.mapToItem(app, 0, 0).y, bubbleBottom)
        tryCompare(host, "shown", false)
    }

    // An operation's message is said only while the page that asked is still there; "" says nothing.
    function test_a_message_speaks_only_for_a_page_still_there() {
        const app = makeShell()
        const bubble = findChild(findChild(app, "messages"), "message")
        AppFrame.tell("")
        compare(bubble.visible, false)
        const page = AppFrame.push(pageComponent)
        verify(AppFrame.alive(page))
        // What an operation's continuation holds: the page itself, not its id.
        const later = message => AppFrame.tell(message, page)
        tryCompare(findChild(app, "pageStack"), "busy", false)
        verify(AppFrame.back())
        tryVerify(() => !AppFrame.alive(page))
        later("晚到的消息")
        compare(bubble.visible, false)
        AppFrame.tell("没有保存")
        compare(bubble.visible, true)
        compare(bubble.Accessible.name, "没有保存")
    }

    function test_sheet_hands_back_its_result_or_nothing_data() {
        return [
            { tag: "row", act: () => mouseClick(popupChild("five")), result: 5 },
            { tag: "escape", act: () => keyClick(Qt.Key_Escape), result: undefined },
            { tag: "outside", act: () => mouseClick(testCase.Window.window.contentItem, 20, 20), result: undefined },
            { tag: "drag down", act: () => {
                const handle = popupChild("handle")
                mouseDrag(handle, handle.width / 2, handle.height / 2, 0, 400)
              }, result: undefined }
        ]
    }

    function test_sheet_hands_back_its_result_or_nothing(data) {
        makeShell()
        const window = testCase.Window.window
        let settled = false
        let result = "unset"
        AppFrame.sheet(sheetComponent).then(value => { settled = true; result = value })
        tryVerify(() => popupChild("five") !== null && popupChild("five").visible)
        const five = popupChild("five")
        tryVerify(() => five.mapToItem(null, 0, 0).y + five.height <= window.height)
        data.act()
        tryVerify(() => settled, 3000)
        compare(result, data.result)
        tryVerify(() => popupChild("five") === null, 3000)
    }

    function test_dialog_answers_true_only_for_accept_data() {
        return [
            { tag: "accept", act: () => mouseClick(popupChild("accept")), answer: true },
            { tag: "cancel", act: () => mouseClick(popupChild("cancel")), answer: false },
            { tag: "escape", act: () => keyClick(Qt.Key_Escape), answer: false },
            // The keyboard is in the dialog, and Tab meets the buttons as they read.
            { tag: "tab to cancel", act: () => { keyClick(Qt.Key_Tab); keyClick(Qt.Key_Return) }, answer: false },
            { tag: "tab to accept", act: () => { keyClick(Qt.Key_Tab); keyClick(Qt.Key_Tab); keyClick(Qt.Key_Space) },
              answer: true }
        ]
    }

    function test_dialog_answers_true_only_for_accept(data) {
        makeShell()
        let answer = null
        AppFrame.ask("退出登录？", "退出后会员线路会从这台电脑上移除，再登录就回来。", "取消", "退出", true)
            .then(value => answer = value)
        tryVerify(() => popupChild("accept") !== null && popupChild("accept").visible)
        const accept = popupChild("accept")
        compare(accept.text, "退出")
        compare(accept.Accessible.name, "退出")
        compare(accept.textColor, Theme.danger)
        tryVerify(() => accept.mapToItem(null, 0, 0).y > 0)
        data.act()
        tryVerify(() => answer !== null, 3000)
        compare(answer, data.answer)
        tryVerify(() => popupChild("accept") === null, 3000)
    }

    // Pictures of a sheet and of a dialog with a message, in both themes, in build/screenshots.
    function test_pictures(data) {
        pictureIn(data)
        const app = makeShell()
        const window = testCase.Window.window
        let closed = false
        AppFrame.sheet(sheetComponent).then(() => closed = true)
        // Fully risen: the sheet's background ends at the window's bottom edge.
        tryVerify(() => {
            const handle = popupChild("handle")
            return handle !== null && Math.abs(handle.parent.mapToItem(null, 0, handle.parent.height).y - window.height) < 0.5
        })
        picture(app, "sheet")
        keyClick(Qt.Key_Escape)
        tryVerify(() => closed)
        AppFrame.showMessage("还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用")
        let answered = false
        AppFrame.ask("退出登录？", "退出后会员线路会从这台电脑上移除，再登录就回来。", "取消", "退出", true)
            .then(() => answered = true)
        tryVerify(() => popupChild("accept") !== null && popupChild("accept").opacity === 1)
        picture(app, "dialog")
        keyClick(Qt.Key_Escape)
        tryVerify(() => answered)
    }

    Component {
        id: listComponent
        Item {
            property alias list: list
            property alias pull: pull
            property int refreshes: 0
            width: 300
            height: 500
            ListView {
                id: list
                anchors.fill: parent
                model: 40
                delegate: Label { required property int index; text: "行 " + index; height: 40 }
            }
            PullToRefresh {
                id: pull
                flickable: list
                onRefresh: parent.refreshes += 1
            }
        }
    }

    function test_pull_past_the_threshold_refreshes() {
        const holder = createTemporaryObject(listComponent, testCase)
        // A short pull does nothing.
        mouseDrag(holder.list, 150, 100, 0, holder.pull.threshold / 3)
        tryCompare(holder.list, "moving", false)
        compare(holder.refreshes, 0)
        // A long one asks once; the spinner holds the room while refreshing.
        mouseDrag(holder.list, 150, 100, 0, holder.pull.threshold * 4)
        tryCompare(holder, "refreshes", 1)
        holder.pull.refreshing = true
        compare(findChild(holder.pull, "spinner").visible, true)
        compare(holder.list.topMargin, holder.pull.threshold)
        holder.pull.refreshing = false
        compare(holder.list.topMargin, 0)
    }
}
