"""Only the keyboard, from a first start to quitting: the introduction; two lines imported from the
clipboard with Ctrl+V, one renamed; each sheet and dialog opened and closed with Escape, pages left with
Escape; direct China traffic switched off; connect, pause and resume; a region picked on the places tab
by typing its name; the sign-in screen filled in and submitted; Ctrl+Q. The keyboard moves by Tab,
Shift+Tab and the arrow keys, and presses with Return, the keypad's Enter and Space; the pictures show
the focus ring on the control the keyboard is on."""

import re

from e2e import ALERT, BUTTON, FIELD, LABEL, TAB, StepFailed, loopback_link

SWITCH = "check box"
PAGES = ["点一下，连上全世界", "聪明分流", "不记录你上了什么网"]
CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")
PAUSED = re.compile(r"^已暂停 · \d\d:\d\d 自动恢复$")
TOKYO = loopback_link(20001, "Tokyo 01")
OSAKA = loopback_link(20002, "Osaka 02")
EMAIL = "demo@brassvane.test"
PASSWORD = "brassvane-demo"


def press(app, name, role=BUTTON, key="Return"):
    """Tabs to the control and presses it with key."""
    app.key_to(name, role)
    app.key(key)


def escape(app, mark, role=LABEL):
    """Escape closes the sheet, dialog or page that shows mark."""
    app.key("Escape")
    app.wait_gone(mark, role)


def run(s):
    panel = s.start_panel()
    app = s.start(env=panel.env)
    app.wait_for(PAGES[0], LABEL)
    app.take_keyboard()

    # The introduction, by its button.
    press(app, "下一步")
    app.wait_for(PAGES[1], LABEL)
    app.shot("introduction")
    app.key("Return")
    app.wait_for(PAGES[2], LABEL)
    app.key_to("开始使用")
    app.key("KP_Enter")
    app.wait_for("首页", TAB)

    # Lines from the clipboard on the lines page (智能分流, then 我的线路).
    press(app, "智能分流")
    app.wait_for("国内网站直连", BUTTON)
    press(app, "我的线路")
    app.wait_for("还没有线路。\n复制线路链接后按 Ctrl+V，或点右上角「导入」。", LABEL)
    s.set_clipboard(TOKYO + "\n" + OSAKA + "\n")
    app.key("ctrl+v")
    app.wait_for("已导入 2 条线路", ALERT)
    app.wait_for("Osaka 02", BUTTON)

    # Each sheet and dialog of a line opens with the keyboard and closes with Escape.
    press(app, "Tokyo 01")
    app.key_to("改名")
    app.shot("line-actions")
    escape(app, "设置地区", BUTTON)
    press(app, "Tokyo 01", key="space")
    press(app, "设置地区")
    app.key_to("自动识别")
    app.shot("region-sheet")
    escape(app, "自动识别", BUTTON)
    press(app, "Tokyo 01")
    press(app, "删除")
    app.key_to("取消")
    app.shot("delete-question")
    escape(app, "删除这条线路？")
    app.wait_for("Tokyo 01", BUTTON)
    press(app, "Tokyo 01")
    press(app, "改名")
    app.wait_until(lambda: app.wait_for("改名", FIELD).focused, "the name field has the keyboard")
    escape(app, "改名", FIELD)
    app.wait_for("Tokyo 01", BUTTON)

    # Renamed: the name field has the keyboard, Enter saves.
    press(app, "Tokyo 01")
    press(app, "改名")
    app.wait_until(lambda: app.wait_for("改名", FIELD).focused, "the name field has the keyboard")
    app.key("ctrl+a")
    app.type_text("东京 专线", "改名")
    app.key("KP_Enter")
    app.wait_for("东京 专线", BUTTON)
    app.wait_gone("Tokyo 01", BUTTON)
    if [line["name"] for line in s.book()["lines"]] != ["东京 专线", "Osaka 02"]:
        raise StepFailed(f"lines.json holds {s.book()['lines']}")

    # Back on the settings page, direct China traffic off through its sheet's switch.
    escape(app, "东京 专线", BUTTON)
    press(app, "国内网站直连", key="KP_Enter")
    app.key_to("已打开", SWITCH)
    app.shot("feature-switch")
    app.key("space")
    app.wait_for("已关闭", SWITCH)
    app.wait_until(lambda: s.book()["chinaDirect"] is False, "lines.json has chinaDirect false")
    escape(app, "已关闭", SWITCH)
    app.wait_for("国内网站直连", BUTTON)
    escape(app, "国内网站直连", BUTTON)

    # Connect, pause (the sheet closes with Escape once), resume.
    press(app, "一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.key_to("断开连接")
    app.shot("connected")
    press(app, "暂停")
    app.key_to("暂停 5 分钟")
    app.shot("pause-sheet")
    escape(app, "暂停 5 分钟", BUTTON)
    app.wait_for(CONNECTED, LABEL)
    press(app, "暂停", key="space")
    press(app, "暂停 15 分钟")
    app.wait_for(PAUSED, LABEL)
    press(app, "现在恢复", key="KP_Enter")
    app.wait_for(CONNECTED, LABEL, timeout=20)

    # The tab bar: Tab reaches it, Right moves along it, Return selects; typing searches the places.
    app.key_to("首页", TAB)
    app.key("Right")
    app.wait_until(lambda: app.focused().name == "所有位置", "Right moves to the places tab")
    app.shot("tab-bar")
    app.key("Return")
    app.wait_until(lambda: app.wait_for("所有位置", TAB).checked, "the places tab selected")
    app.wait_for("智能选择", BUTTON)
    app.type_text("osaka", "搜索所有位置")
    app.wait_gone("智能选择", BUTTON)
    app.key_to("大阪")
    app.shot("region-by-name")
    app.key("Return")
    app.wait_until(lambda: app.wait_for("首页", TAB).checked, "the home tab in front again")
    app.wait_for("大阪, 日本", LABEL, timeout=20)
    app.wait_for(CONNECTED, LABEL, timeout=20)

    # The sign-in screen from the me tab: the fields by Enter, submitted by Enter.
    app.key_to("首页", TAB)
    app.key("Left")
    app.wait_until(lambda: app.focused().name == "我的", "Left moves round to the me tab")
    app.key("space")
    app.wait_for("还没有登录", LABEL)
    press(app, "登录 / 注册")
    app.key_to("邮箱", FIELD)
    app.type_text(EMAIL, "邮箱")
    app.key("Return")
    app.type_text(PASSWORD)
    app.key_to("登录", BUTTON)
    app.shot("sign-in")
    app.key("KP_Enter")
    app.wait_for("已登录", ALERT)
    app.wait_for(EMAIL, LABEL)

    # The sign-out question closes with Escape and changes nothing.
    press(app, "退出登录")
    app.wait_for("退出登录？", LABEL)
    escape(app, "退出登录？")
    app.wait_for(EMAIL, LABEL)

    # Ctrl+Q quits as the close button does: the tunnel and the core stop first.
    app.key("ctrl+q")
    try:
        code = app.process.wait(timeout=10)
    except Exception:
        raise StepFailed("Ctrl+Q did not end the program") from None
    if code != 0:
        raise StepFailed(f"the program ended with code {code}")
    if s.core() is not None:
        raise StepFailed("the core still runs after quitting")
