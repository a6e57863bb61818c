"""The lines page: import from the clipboard and from a file through the import choices, rename, set a
region by hand and back to automatic, and delete with a confirmation."""

import os

from e2e import ALERT, BUTTON, FIELD, LABEL, loopback_link

NEW = loopback_link(20009, "Seoul-09")
FROM_FILE = loopback_link(20010, "Osaka-10")


def placed_in(app, line, place):
    """Waits until the line's row says where it is (its subtitle): the sheet's own rows name the
    place as well, so only the row shows that the change arrived."""
    app.wait_until(lambda: app.find(line, BUTTON).description == place, f"{line!r} in {place!r}")


def run(s):
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo-01")])
    with open(os.path.join(s.root, "线路.txt"), "w", encoding="utf-8") as f:  # where the chooser opens
        f.write(FROM_FILE + "\n")
    app = s.start()
    app.press("智能分流")
    app.press("我的线路")
    app.wait_for("Tokyo-01", BUTTON)
    app.wait_for("东京，日本（自动识别）", LABEL)
    app.shot("lines")

    s.set_clipboard(NEW)
    app.press("导入")
    app.press("从剪贴板导入")
    app.wait_for("已导入 1 条线路", ALERT)
    app.wait_for("Seoul-09", BUTTON)
    app.press("导入")
    app.press("从剪贴板导入")
    app.wait_for("剪贴板里没有新的线路链接", ALERT)

    # From a file, through the file chooser (its buttons take a real click, not an accessible press).
    app.press("导入")
    app.press("从文件导入")
    app.click("线路.txt", LABEL)
    app.shot("file-chooser")
    app.click("Open", BUTTON)
    app.wait_for("Osaka-10", BUTTON)

    # Rename.
    app.press("Seoul-09")
    app.press("改名")
    app.wait_for("保存", BUTTON)
    app.shot("rename")
    app.click("改名", FIELD)  # the keyboard comes to the window with a click
    app.key("ctrl+a")
    app.type_text("首尔 专线", "改名")
    app.press("保存")
    app.wait_for("首尔 专线", BUTTON)
    app.wait_gone("Seoul-09", BUTTON)

    # A region by hand, then automatic again.
    app.press("首尔 专线")
    app.press("设置地区")
    app.wait_for("自动识别", BUTTON)
    app.shot("region-sheet")
    app.press("大阪，日本")
    placed_in(app, "首尔 专线", "大阪，日本")
    app.press("首尔 专线")
    app.press("设置地区")
    app.press("自动识别")
    placed_in(app, "首尔 专线", "首尔，韩国（自动识别）")

    # Delete, confirmed.
    app.press("首尔 专线")
    app.press("删除")
    app.wait_for("删除这条线路？", LABEL)
    # The question opens once the sheet has gone: its button is then the only 删除.
    app.wait_until(lambda: len(app.find_all("删除", BUTTON)) == 1, "the question's 删除 alone")
    app.shot("delete")
    app.press("删除")
    app.wait_gone("首尔 专线", BUTTON)
    app.wait_for("Tokyo-01", BUTTON)
    app.stop()
