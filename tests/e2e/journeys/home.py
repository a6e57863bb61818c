"""The home screen as a screen-reader user meets it: no lines (the ways to get some), then lines in
Tokyo and Los Angeles; connect (status, a clock that advances, a live speed that changes), pause 5 minutes, resume,
disconnect, the full map opened and closed; a core that fails at start, and one whose id cannot be
recorded; no core in the core folder, said before any connect; the program asked to end (SIGTERM)
while connected stops its core as closing the window does."""

import os
import re
import shutil
import signal

from e2e import BUTTON, DEFAULT_WAIT, LABEL, StepFailed, loopback_link

MISSING_CORE = "没有找到连接内核"

NO_LINE = "还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"
CONNECTED = re.compile(r"^已受保护 · (\d\d:\d\d:\d\d)$")
PAUSED = re.compile(r"^已暂停 · \d\d:\d\d 自动恢复$")
SPEED = re.compile(r"^下载 \d+(\.\d)? [KM]B/s，上传 \d+(\.\d)? [KM]B/s$")


def changes(app, pattern, what, timeout=DEFAULT_WAIT):
    """Waits until the label matching `pattern` shows another text than it does now."""
    first = app.wait_for(pattern, LABEL).name
    app.wait_until(lambda: (app.find(pattern, LABEL) or app.wait_for(pattern, LABEL)).name != first,
                   what, timeout=timeout)


def run(s):
    # No lines at all: the texts that say so.
    s.prepare_book(onboarded=True, links=[])
    app = s.start()
    app.wait_for("搜索所有位置", BUTTON)
    app.wait_for("还没有线路", LABEL)
    app.wait_for("未受保护", LABEL)
    app.wait_for(NO_LINE, LABEL)
    # Instead of a connect that cannot go anywhere, the ways to get lines.
    app.wait_for("登录 / 注册", BUTTON)
    app.wait_for("导入线路", BUTTON)
    app.wait_gone("一键连接", BUTTON)
    app.shot("no-lines")
    app.stop()

    # Lines in Tokyo and Los Angeles over the stand-in core.
    s.fresh_home()
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo"), loopback_link(20002, "Los Angeles")])
    app = s.start()
    app.wait_for("东京，日本", LABEL)
    app.wait_for("日本", BUTTON)
    app.wait_for("美国", BUTTON)
    app.shot("disconnected")

    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.wait_for("断开连接", BUTTON)
    changes(app, CONNECTED, "the connected clock advances")
    app.wait_for(SPEED, LABEL)
    changes(app, SPEED, "the live speed changes")
    app.shot("connected")

    app.press("暂停")
    app.press("暂停 5 分钟")
    app.wait_for(PAUSED, LABEL)
    app.wait_for("现在恢复", BUTTON)
    app.wait_for("断开连接", BUTTON)  # the quiet action
    app.shot("paused")

    app.press("现在恢复")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.press("断开连接")
    app.wait_for("未受保护", LABEL)
    app.wait_for("一键连接", BUTTON)

    app.press("全屏地图")
    app.wait_for("关闭地图", BUTTON)
    app.wait_gone("搜索所有位置", BUTTON)
    app.shot("full-map")
    app.press("关闭地图")
    app.wait_for("搜索所有位置", BUTTON)
    app.wait_gone("关闭地图", BUTTON)
    app.stop()

    # A core that fails at start: the failure on the status line.
    app = s.start(env={"STANDIN_MODE": "exit", "STANDIN_LINES": "Failed to start: boom"})
    app.press("一键连接")
    failure = app.wait_for(re.compile(r"^连接失败："), LABEL, timeout=20)
    if "未受保护" in failure.name:
        raise StepFailed(f"unexpected status line {failure.name!r}")
    app.shot("core-failed")
    app.stop()

    # A core whose id cannot be recorded (a folder in the place of core.pid): connect says why.
    pid_file = os.path.join(s.data_dir, "core.pid")
    if os.path.isfile(pid_file):
        os.remove(pid_file)  # a marker the run before left; a connect would clear it
    os.makedirs(pid_file)
    app = s.start()
    app.press("一键连接")
    app.wait_for("连接失败：记不下连接内核（core.pid）：那里是一个文件夹（Is a directory）", LABEL, timeout=20)
    app.shot("core-not-recorded")
    app.stop()

    # No core in the core folder: the home screen says so, and where it goes, before any connect; an
    # installed program leads to its README's section on it.
    core = os.path.join(s.program_dir, "core", "xray")
    aside = os.path.join(s.root, "xray-aside")
    shutil.move(core, aside)
    try:
        s.fresh_home()
        s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")])
        app = s.start()
        app.wait_for(MISSING_CORE, LABEL)
        app.wait_for(f"请把 xray（和 geosite.dat、geoip.dat）放到 {os.path.dirname(core)}", LABEL)
        if s.installed:
            app.wait_for("README：怎样放好内核", BUTTON)
        app.shot("missing-core")
        app.stop()
    finally:
        shutil.move(aside, core)
    app = s.start()
    app.wait_for("一键连接", BUTTON)
    if app.find(MISSING_CORE, LABEL) is not None:
        raise StepFailed("the missing core is still said with the core in its folder")

    # Asked to end from outside while connected (a log-out, the package's removal): the core stops
    # through the program's own way out, which clears its marker, and the program ends with 0.
    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    running = s.core()
    if running is None:
        raise StepFailed("no core runs while connected")
    os.kill(app.process.pid, signal.SIGTERM)
    s.expect_clean_end(app, running[0], "SIGTERM")
    app.stop()
