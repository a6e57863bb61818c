"""Lines from elsewhere: a subscription added by its address from a provider over TLS (the stand-in
panel, whose authority the program trusts), its lines and use on the lines page, a connect through
its Trojan line with the stand-in core, a QR code pasted as a picture, and a line shared as a QR code
that a scanner reads back to its link."""

import os
import re
import subprocess
from datetime import datetime, timezone

from e2e import ALERT, BUTTON, FIELD, LABEL, TAB, StepFailed, loopback_link

CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")
TROJAN = "trojan://stand-in-password@127.0.0.1:20443?security=tls&sni=127.0.0.1&type=tcp#Singapore%20Trojan"
VLESS = loopback_link(20001, "Tokyo VLESS")
PASTED = loopback_link(20002, "Seoul 扫码")
# Noon UTC, so that the date is the same in every time zone the test may run in.
EXPIRES = int(datetime(2027, 1, 14, 12, tzinfo=timezone.utc).timestamp())


def code_in(picture):
    """The text of the QR code in a picture, as Debian's scanner (zbarimg) reads it; None when none."""
    result = subprocess.run(["zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", picture],
                            capture_output=True, timeout=60)
    return result.stdout.decode().strip() if result.returncode == 0 else None


def run(s):
    panel = s.start_panel("--expires-at", str(EXPIRES), subscription_links=[VLESS, TROJAN])
    s.prepare_book(onboarded=True, links=[])
    app = s.start(env=panel.env)
    app.press("智能分流")
    app.press("我的线路")

    # Added by its address; the provider's title, the count and the use on its row.
    app.press("导入")
    app.press("添加订阅")
    app.wait_for("订阅地址", FIELD)
    app.click("订阅地址", FIELD)
    app.type_text(panel.info["subscription"], "订阅地址")
    app.press("添加")
    app.wait_for("已添加订阅「Brassvane 测试订阅」，2 条线路", ALERT)
    row = app.wait_for("Brassvane 测试订阅", BUTTON)
    app.wait_until(lambda: row.description == "2 条线路 · 已用 37.3 GB / 200 GB · 2027-01-14 到期",
                   "the subscription's lines and use")
    app.wait_for("Tokyo VLESS", BUTTON)
    app.wait_for("Singapore Trojan", BUTTON)
    app.shot("subscribed")

    # A screenshot of a code (made by qrencode) on the clipboard, pasted with Ctrl+V.
    picture = os.path.join(s.root, "code.png")
    subprocess.run(["qrencode", "-s", "6", "-o", picture, PASTED], check=True, timeout=30)
    s.set_clipboard_picture(picture)
    app.take_keyboard()
    app.key("ctrl+v")
    app.wait_for("已导入 1 条线路", ALERT)
    app.wait_for("Seoul 扫码", BUTTON)

    # Shared: the sheet's code is read back by a scanner from the screen.
    app.press("Singapore Trojan")
    app.press("分享")
    app.wait_for("复制链接", BUTTON)
    app.wait_for("扫这个码就能用这条线路，只给信任的人看。", LABEL)
    shot = app.shot("share")
    read = code_in(shot)
    if read != TROJAN:
        raise StepFailed(f"the shared code reads {read!r}, not the line's link")
    app.press("复制链接")
    app.wait_for("链接已复制", ALERT)

    # Connected through the Trojan line with the stand-in core.
    app.wait_gone("复制链接", BUTTON)
    app.press("返回")
    app.wait_for("我的线路", BUTTON)
    app.press("返回")
    app.press("所有位置", TAB)
    app.press("新加坡")
    app.wait_until(lambda: app.find("首页", TAB).checked, "the home tab in front again")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    running = s.core()
    if running is None:
        raise StepFailed("no core runs")
    protocols = [outbound.get("protocol") for outbound in running[1].get("outbounds", [])]
    if "trojan" not in protocols:
        raise StepFailed(f"the core was given {protocols}, no Trojan line")
    app.shot("connected")
    app.stop()
