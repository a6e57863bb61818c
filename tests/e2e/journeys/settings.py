"""The settings page: its sections and rows; the threat sheet while ad blocking is on; switching ad
blocking off (saved to the book) brings back the threat switch, which the keyboard turns on; while
connected, switching a feature restarts the core with the new configuration; the licences; a switch that
cannot be saved stays off and says why."""

import os
import re

from e2e import ALERT, BUTTON, LABEL, StepFailed, loopback_link

SWITCH = "check box"
# A feature sheet's switch is named by its state; the page's own switches (the start section) by their rows.
FEATURE_SWITCH = re.compile("^已(打开|关闭)$")
CONNECTED = re.compile(r"^已受保护 · ")
SECTIONS = ["连接", "威胁防护", "线路", "关于"]
ROWS = ["国内网站直连", "断线自动切换", "危险网站拦截", "广告与追踪器拦截", "我的线路", "开源许可"]
AD_BLOCK_KEEPS_THREAT_ON = "广告与追踪器拦截打开时，这项一直开着"
THREAT_EXPLANATION = re.compile("^打开时，已知的钓鱼网站")


def close_sheet(app, mark):
    """Dismisses the open sheet with a tap outside it, on the page's title under the shade."""
    app.click("设置", LABEL)
    app.wait_gone(mark, LABEL)


def focused(app):
    """What has the keyboard focus now, as far as the tree shows it."""
    return [(e.role, e.name, e.extents) for e in app.find_all() if e.focused]


def saved(s, app, key, value):
    app.wait_until(lambda: s.book()[key] is value, f"lines.json has {key} {value}")


def run(s):
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")],
                   switches={"chinaDirect": True, "threatBlock": False, "adBlock": True})
    app = s.start()
    app.press("智能分流")
    for section in SECTIONS:
        app.wait_for(section, LABEL)
    for row in ROWS:
        app.wait_for(row, BUTTON)
    app.wait_for("1 条 · 导入、改名、设置地区", LABEL)
    app.wait_for("Brassvane 用到的开源软件", LABEL)
    app.shot("settings")

    # Ad blocking keeps threat blocking on: no switch in its sheet.
    app.press("危险网站拦截")
    app.wait_for(AD_BLOCK_KEEPS_THREAT_ON, LABEL)
    if app.find(FEATURE_SWITCH, SWITCH) is not None:
        raise StepFailed("the threat sheet offers a switch while ad blocking is on")
    app.shot("threat-sheet-always-on")
    close_sheet(app, AD_BLOCK_KEEPS_THREAT_ON)

    # Ad blocking off, through the switch's own accessible action; the book on disk follows.
    app.press("广告与追踪器拦截")
    switch = app.wait_for("已打开", SWITCH)
    if not switch.checked:
        raise StepFailed("the ad-blocking switch says 已打开 but is not checked")
    app.shot("ad-sheet-on")
    switch.press()
    app.wait_until(lambda: not app.wait_for("已关闭", SWITCH).checked, "the ad-blocking switch off")
    saved(s, app, "adBlock", False)
    app.shot("ad-sheet-off")
    close_sheet(app, re.compile("^打开时，网页和 App"))

    # The threat switch is back, off; the keyboard reaches it and turns it on.
    app.press("危险网站拦截")
    app.wait_for("已关闭", SWITCH)
    app.click(THREAT_EXPLANATION, LABEL)  # the keyboard comes to the window with a click
    for _ in range(10):
        if app.wait_for(FEATURE_SWITCH, SWITCH).focused:
            break
        # One Tab at a time: a second one sent before the first has moved the focus could pass the switch.
        before = focused(app)
        app.key("Tab")
        app.wait_until(lambda: focused(app) != before, "Tab moves the focus")
    else:
        raise StepFailed("Tab does not reach the threat switch")
    app.key("space")
    app.wait_until(lambda: app.wait_for("已打开", SWITCH).checked, "the threat switch on")
    saved(s, app, "threatBlock", True)
    close_sheet(app, THREAT_EXPLANATION)

    # Connected: switching direct China traffic off restarts the core without the domestic resolver.
    app.press("返回")
    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.wait_until(lambda: s.core() is not None, "the core's marker and record")
    before_pid, before = s.core()
    if "geosite:cn" not in str(before["dns"]):
        raise StepFailed(f"the core runs without the domestic resolver: {before['dns']}")
    app.press("智能分流")
    app.press("国内网站直连")
    app.press("已打开", SWITCH)
    app.wait_for("已关闭", SWITCH)
    saved(s, app, "chinaDirect", False)
    app.wait_until(lambda: s.core() is not None and s.core()[0] != before_pid
                   and "geosite:cn" not in str(s.core()[1]["dns"]), "a new core without the domestic resolver",
                   timeout=20)
    app.shot("china-direct-off-connected")
    close_sheet(app, re.compile("^打开时，微信"))
    app.press("返回")
    app.wait_for(CONNECTED, LABEL, timeout=20)

    # The licences.
    app.press("智能分流")
    app.press("开源许可")
    app.wait_for("Xray-core", LABEL)
    app.shot("licences")
    app.press("返回")
    app.wait_gone("Xray-core", LABEL)
    app.wait_for("国内网站直连", BUTTON)
    app.stop()

    # settings.json cannot be written (a folder in its place): the switch stays off and says why.
    os.makedirs(os.path.join(s.data_dir, "settings.json"))
    app = s.start()
    app.press("智能分流")
    app.press("启动后自动连接", SWITCH)
    app.wait_for("没有保存：那里是一个文件夹（Is a directory）", ALERT)
    if app.wait_for("启动后自动连接", SWITCH).checked:
        raise StepFailed("a switch that could not be saved shows on")
    app.shot("switch-not-saved")
    app.stop()
