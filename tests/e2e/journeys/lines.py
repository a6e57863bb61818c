"""The lines page: import from the clipboard, rename, set a region by hand and back to automatic, and
delete with a confirmation."""

from e2e import ALERT, BUTTON, FIELD, LABEL, loopback_link

NEW = loopback_link(20009, "Seoul-09")


def run(s):
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo-01")])
    app = s.start()
    app.press("智能分流")
    app.press("我的线路")
    app.wait_for("Tokyo-01", BUTTON)
    app.wait_for("东京, 日本（自动识别）", LABEL)
    app.shot("lines")

    s.set_clipboard(NEW)
    app.press("从剪贴板导入")
    app.wait_for("已导入 1 条线路", ALERT)
    app.wait_for("Seoul-09", BUTTON)
    app.press("从剪贴板导入")
    app.wait_for("剪贴板里没有新的线路链接", ALERT)

    # Rename.
    app.press("Seoul-09")
    app.press("改名")
    app.wait_for("保存", BUTTON)
    app.shot("rename")
    app.click("改名", FIELD)  # the keyboard comes to the window with a click
    app.key("ctrl+a")
    app.type_text("首尔 专线")
    app.press("保存")
    app.wait_for("首尔 专线", BUTTON)
    app.wait_gone("Seoul-09", BUTTON)

    # A region by hand, then automatic again.
    app.press("首尔 专线")
    app.press("设置地区")
    app.wait_for("自动识别", BUTTON)
    app.shot("region-sheet")
    app.press("大阪, 日本")
    app.wait_for("大阪, 日本", LABEL)
    app.press("首尔 专线")
    app.press("设置地区")
    app.press("自动识别")
    app.wait_for("首尔, 韩国（自动识别）", LABEL)

    # Delete, confirmed.
    app.press("首尔 专线")
    app.press("删除")
    app.wait_for("删除这条线路？", LABEL)
    app.shot("delete")
    buttons = [e for e in app.find_all("删除", BUTTON)]
    buttons[-1].press()
    app.wait_gone("首尔 专线", BUTTON)
    app.wait_for("Tokyo-01", BUTTON)
    app.stop()
