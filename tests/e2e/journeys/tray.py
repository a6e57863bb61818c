"""The tray icon as a desktop panel meets it: its tooltip and icon follow the tunnel; its menu
connects, pauses, resumes and disconnects the stand-in core, as the window shows; "退出" ends the
program as closing the window does."""

import re

from e2e import LABEL, StepFailed, loopback_link

CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")
PAUSED = re.compile(r"^已暂停 · \d\d:\d\d 自动恢复$")


def run(s):
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")])
    tray = s.tray()
    app = s.start()
    app.wait_for("未受保护", LABEL)
    tray.wait_until(lambda: tray.tooltip() == "Brassvane\n未受保护 · 东京，日本", "the tooltip names the state and place")
    if set(tray.entries()) != {"显示窗口", "一键连接", "退出"}:
        raise StepFailed(f"the menu while disconnected: {list(tray.entries())}")
    s.tray_picture("tray-disconnected")

    tray.click("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    tray.wait_until(lambda: tray.tooltip().startswith("Brassvane\n已受保护"), "the tooltip says connected")
    tray.wait_until(lambda: "暂停 15 分钟" in tray.entries(), "the pause entries while connected")
    s.tray_picture("tray-connected")
    app.shot("connected-from-tray")

    tray.click("暂停 15 分钟")
    app.wait_for(PAUSED, LABEL)
    tray.wait_until(lambda: "现在恢复" in tray.entries() and "暂停 5 分钟" not in tray.entries(),
                    "the menu resumes while paused")
    s.tray_picture("tray-paused")

    tray.click("现在恢复")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    tray.click("断开连接")
    app.wait_for("未受保护", LABEL)
    tray.wait_until(lambda: "一键连接" in tray.entries(), "the menu connects again")

    tray.click("退出")
    try:
        code = app.process.wait(timeout=15)
    except Exception:
        raise StepFailed("the program still ran 15 s after 退出")
    if code != 0:
        raise StepFailed(f"the program ended with code {code} after 退出")
