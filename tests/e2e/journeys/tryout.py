"""The try-out run (scripts/tryout.py) end to end, as a user starts it beside their own data: the title
that says so, the seeded lines from the stand-in feed with every latency band, connect, live speed,
pause, resume, disconnect, a region picked, a line imported from the clipboard, the demo account's
membership, a routing switch; after the window
closes no process, folder or certificate of the run is left, and the user's own folders are as
they were."""

import os
import re

from e2e import ALERT, BUTTON, FIELD, LABEL, TAB, StepFailed, loopback_link, session_processes

CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")
PAUSED = re.compile(r"^已暂停 · \d\d:\d\d 自动恢复$")
SPEED = re.compile(r"^下载 \d+(\.\d)? [KM]B/s，上传 \d+(\.\d)? [KM]B/s$")
MS = re.compile(r"^(\d+) 毫秒$")
# Qt 6.4 shows a password field over AT-SPI in this role and without its name.
PASSWORD_FIELD = ("", "password text")


def snapshot(folder):
    """Every file under folder with its size, modification time and content."""
    found = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = (os.stat(path).st_size, os.stat(path).st_mtime_ns, f.read())
    return found


def behaviours(app):
    """How the servers of the shown lines answered the probe: at once, after the kernel's retransmission
    of the request a second later, or never. (A fast answer can read a few hundred milliseconds while the
    program is busy starting, so the line between the two is drawn well above that.)"""
    seen = set()
    for element in app.find_all(MS):
        seen.add("fast" if int(MS.match(element.name).group(1)) < 900 else "slow")
    if app.find_all("连不上"):
        seen.add("unreachable")
    return seen


def run(s):
    # The user's own data: a saved book the try-out must neither read nor change.
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "我自己的线路")])
    own = snapshot(s.home)
    tmp = os.path.join(s.root, "try-tmp")
    os.mkdir(tmp)

    app = s.start_tryout(tmp)
    app.wait_until(lambda: app.window().name == "Brassvane（试用）", "the try-out's window title")
    app.press("跳过")  # a fresh data folder: the onboarding comes first
    app.wait_for("一键连接", BUTTON, timeout=20)
    if app.find("我自己的线路"):
        raise StepFailed("the try-out shows the user's own line")

    # The seeded lines arrive from the stand-in feed; their probes meet fast, slow and dead servers.
    app.press("智能分流")
    app.press("我的线路")
    app.wait_for("备用线路", BUTTON, timeout=20)
    app.wait_until(lambda: behaviours(app) == {"fast", "slow", "unreachable"}, "fast, slow and unreachable lines",
                   timeout=15)
    app.shot("lines")

    s.set_clipboard(loopback_link(20009, "首尔 导入"))
    app.press("导入")
    app.press("从剪贴板导入")
    app.wait_for("已导入 1 条线路", ALERT)
    app.wait_for("首尔 导入", BUTTON)
    app.press("返回")
    app.wait_gone("导入", BUTTON)
    app.press("返回")
    app.wait_gone("返回", BUTTON)

    # Connect through the stand-in core, pause, resume, disconnect.
    app.press("首页", TAB)
    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    first = app.wait_for(SPEED, LABEL).name
    app.wait_until(lambda: app.wait_for(SPEED, LABEL).name != first, "the live speed changes")
    app.shot("connected")
    app.press("暂停")
    app.press("暂停 5 分钟")
    app.wait_for(PAUSED, LABEL)
    app.press("现在恢复")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.press("断开连接")
    app.wait_for("未受保护", LABEL)

    # A region picked in the regions tab connects there.
    app.press("所有位置", TAB)
    app.press("新加坡")
    app.wait_until(lambda: app.find("首页", TAB).checked, "the home tab in front again")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.wait_for("新加坡", LABEL)
    app.shot("picked")

    # The demo account: the me tab says the core is a stand-in; sign in, see the membership.
    app.press("我的", TAB)
    app.wait_for("版本 1.0.0 测试版 · Xray 试用替身", LABEL)
    app.press("登录 / 注册")
    # A click while the page still slides in is not taken: click until the field has the keyboard.
    app.wait_until(lambda: app.click("邮箱", FIELD).focused, "the e-mail field takes the keyboard")
    app.type_text("demo@brassvane.test")
    app.click(*PASSWORD_FIELD)
    app.type_text("brassvane-demo")
    app.key("Return")
    app.wait_for("已登录", ALERT, timeout=20)
    app.press("账号")
    app.wait_for("年度会员", LABEL)
    app.wait_for("已用 37.3 GB", LABEL)
    app.wait_for("本期共 200 GB", LABEL)
    app.shot("account")
    app.press("返回")
    app.wait_gone("登录邮箱", LABEL)

    # A routing feature switched off and on again in its sheet.
    app.press("设置")
    app.press("国内网站直连")
    app.press("已打开", "check box")
    app.wait_for("已关闭", "check box")
    app.press("已关闭", "check box")
    app.wait_for("已打开", "check box")
    app.shot("routing-switch")

    # Closing the window ends the whole run.
    code = app.close(timeout=30)
    if code != 0:
        raise StepFailed(f"the try-out ended with {code}")
    if session_processes(app.process.pid):
        raise StepFailed(f"processes of the run are left: {session_processes(app.process.pid)}")
    if os.listdir(tmp):
        raise StepFailed(f"the run left {os.listdir(tmp)} in its temporary folder")
    if snapshot(s.home) != own:
        raise StepFailed("the user's own folders changed")
