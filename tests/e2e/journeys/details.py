"""What stands behind the status line: a failed connect's short reason, its details (the whole reason and
the core's last lines, credentials hidden) copied to the clipboard; the log page (设置 → 关于 → 日志) with
the same lines and the last failure, copied and cleared; the connection's details while connected, with a
speed graph that follows the core's traffic; and the latency in ms of a line that answers beside "连不上"
for one that does not, on the regions and lines screens."""

import os
import re
import socket
import subprocess

from e2e import ALERT, BUTTON, LABEL, TAB, StepFailed, loopback_link

SECRET_LINE = "reading the outbound trojan://hunter2@127.0.0.1:443"
MASKED_LINE = "reading the outbound trojan://***@127.0.0.1:443"
FAILED_LINE = "Failed to start: main: failed to load config files: [stdin:] > infra/conf: unknown transport"
REASON = "连接内核停了：" + FAILED_LINE
CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")
MS = re.compile(r"^\d+ 毫秒$")
GRAPH = re.compile(r"^速度曲线：现在下载 ")


def clipboard(s):
    """What the display's clipboard holds, as another program pastes it."""
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env={**os.environ, "DISPLAY": s.display},
                          capture_output=True, timeout=10)
    return done.stdout.decode("utf-8", "replace")


def wait_for_clipboard(s, app, condition, what):
    app.wait_until(lambda: condition(clipboard(s)), what)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run(s):
    # One line whose server answers the probe (a listener here), one whose port is closed.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    answering = loopback_link(listener.getsockname()[1], "Tokyo 01")
    silent = loopback_link(free_port(), "Osaka 02")
    s.prepare_book(onboarded=True, links=[answering, silent])

    # A core that fails at start: a short reason, and the details behind it.
    app = s.start(env={"STANDIN_MODE": "exit", "STANDIN_LINES": "\n".join(["starting", SECRET_LINE, FAILED_LINE])})
    app.press("一键连接")
    app.wait_for("连接失败：连接内核停了", LABEL, timeout=20)
    app.shot("failed")
    app.press("详情")
    app.wait_for(REASON, LABEL)
    app.wait_for(MASKED_LINE, LABEL)
    app.wait_for(FAILED_LINE, LABEL)
    if app.find(SECRET_LINE, LABEL) is not None:
        raise StepFailed("the details show the line's password")
    app.shot("failure-details")
    app.press("复制")
    app.wait_for("已复制", ALERT)
    wait_for_clipboard(s, app, lambda text: text.startswith("连接失败：" + REASON + "\n")
                       and MASKED_LINE in text and FAILED_LINE in text and "hunter2" not in text,
                       "the clipboard holds the reason and the core's lines")
    app.take_keyboard()
    app.key("Escape")
    app.wait_gone(MASKED_LINE, LABEL)

    # The log page keeps this run's lines and the failure.
    app.press("我的", TAB)
    app.press("设置")
    app.scroll_to("日志", BUTTON).press()
    app.wait_for(re.compile(r"^\d\d:\d\d:\d\d 内核 " + re.escape(MASKED_LINE) + "$"), LABEL)
    app.wait_for(re.compile(r"^\d\d:\d\d:\d\d 程序 连接失败："), LABEL)
    app.wait_for("上次连接失败", BUTTON)
    app.shot("log")
    app.press("复制")
    wait_for_clipboard(s, app, lambda text: " 内核 " + MASKED_LINE in text and "hunter2" not in text,
                       "the clipboard holds the log")
    app.press("上次连接失败")
    app.wait_for(FAILED_LINE, LABEL)
    app.take_keyboard()
    app.key("Escape")
    app.wait_gone(FAILED_LINE, LABEL)
    app.press("清空")
    app.wait_for("这次运行还没有日志", LABEL)
    app.wait_gone(re.compile(r" 内核 "), LABEL)
    app.wait_for("上次连接失败", BUTTON)  # the failure stays reachable
    app.shot("log-cleared")
    app.stop()

    # Connected: the details of the connection, with a graph that follows the traffic.
    app = s.start(env={"STANDIN_RAMP": "1"})
    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.press("详情")
    app.wait_for("Tokyo 01", LABEL)
    for fact in ("东京，日本", "VLESS", "WebSocket · 无", "127.0.0.1:%d" % listener.getsockname()[1]):
        app.wait_for(fact, LABEL)
    app.wait_for(re.compile(r"^\d+ ms$"), LABEL)
    app.wait_for(re.compile(r"^下载 \d+ MB，上传 \d+ MB$"), LABEL)
    first = app.wait_for(GRAPH).name
    app.wait_until(lambda: app.wait_for(GRAPH).name != first, "the graph follows the traffic")
    app.shot("connection-details")
    app.take_keyboard()
    app.key("Escape")
    app.wait_gone("VLESS", LABEL)

    # The latency beside the bars, on the regions tab and the lines page.
    app.press("所有位置", TAB)
    app.wait_for("东京", BUTTON)  # Japan holds the line in use: it opens by itself
    app.wait_until(lambda: app.find(MS) is not None, "a line that answers shows its milliseconds")
    app.shot("regions-latency")
    app.press("我的", TAB)
    app.press("我的线路")
    app.wait_for("Tokyo 01", BUTTON)
    app.wait_until(lambda: len(app.find_all(MS)) == 1 and app.find("连不上") is not None,
                   "the lines page shows the milliseconds of one line and 连不上 for the other")
    app.shot("lines-latency")
    app.stop()
    listener.close()
