"""The me tab and the account: signed out; the sign-in screen's checks and the panel's refusal; a
sign-in against a loopback panel over real TLS; the me tab and the account screen signed in (plan,
expiry, traffic); sign-out with its confirmation, cancelled once, then confirmed."""

import re

from e2e import ALERT, BUTTON, FIELD, LABEL, loopback_link

MODE = BUTTON  # the sign-in screen's mode halves, checked when chosen
# Qt 6.4 shows a password field over AT-SPI in this role and without its name, whatever the program
# names it; the screen has one.
PASSWORD_FIELD = ("", "password text")
EMAIL = "demo@brassvane.test"
PASSWORD = "brassvane-demo"


def submit(app):
    """Presses the sign-in button, below the mode half of the same name."""
    app.wait_for("登录", BUTTON)
    app.find_all("登录", BUTTON)[-1].press()


def run(s):
    panel = s.start_panel("--plan", "年度会员", "--expires-in-days", "30.5",
                          "--used", str(37 * 1024 ** 3 + 3 * 1024 ** 3 // 10), "--total", str(200 * 1024 ** 3),
                          member_links=[loopback_link(20001, "会员 东京")])
    s.prepare_book(onboarded=True)
    app = s.start(env=panel.env)

    # Signed out.
    app.press("我的")
    app.wait_for("还没有登录", LABEL)
    app.wait_for(re.compile(r"^版本 1\.0\.0 测试版 · Xray \S+$"), LABEL)
    app.shot("me-signed-out")

    # The checks before anything is sent, in their order.
    app.press("登录 / 注册")
    app.wait_for("邮箱", FIELD)
    submit(app)
    app.wait_for("请填写正确的邮箱", LABEL)
    # A click while the page still slides in is not taken: click until the field has the keyboard.
    app.wait_until(lambda: app.click("邮箱", FIELD).focused, "the e-mail field takes the keyboard")
    app.type_text("demo@brassvane", "邮箱")
    app.key("Return")  # on to the password
    submit(app)
    app.wait_for("请填写正确的邮箱", LABEL)
    app.key("shift+Tab")
    app.key("End")
    app.type_text(".test", "邮箱")
    submit(app)
    app.wait_for("请填写密码", LABEL)

    # Register mode asks for 8; switching clears the error.
    app.press("注册", MODE)
    app.wait_gone("请填写密码", LABEL)
    app.wait_for("新用户送 7 天免费试用，不用绑卡。", LABEL)
    app.click(*PASSWORD_FIELD)
    app.type_text("short", PASSWORD_FIELD)
    app.press("注册并开始试用")
    app.wait_for("密码至少 8 位", LABEL)
    app.shot("register-too-short")

    # Sign-in mode sends it: the panel's own refusal shows under the fields.
    app.press("登录", MODE)
    app.wait_gone("密码至少 8 位", LABEL)
    submit(app)
    app.wait_for("邮箱或密码错误", LABEL)
    app.shot("sign-in-refused")

    # The right password, submitted with Enter.
    app.click("邮箱", FIELD)
    app.key("Return")
    app.key("ctrl+a")
    app.type_text(PASSWORD)
    app.key("Return")
    app.wait_for("已登录", ALERT)
    app.wait_gone("邮箱", FIELD)
    app.wait_for(EMAIL, LABEL)
    app.wait_for("退出登录", BUTTON)
    app.shot("me-signed-in")

    # The account screen: plan, expiry and days left, traffic.
    app.press("账号")
    app.wait_for("登录邮箱", LABEL)
    app.wait_for("年度会员", LABEL)
    app.wait_for(re.compile(r"^\d{4}-\d\d-\d\d 到期 · 还剩 30 天$"), LABEL)
    app.wait_for("已用 37.3 GB", LABEL)
    app.wait_for("本期共 200 GB", LABEL)
    app.wait_for("续费 / 升级", BUTTON)
    app.shot("account")

    # Sign-out asks first: cancelled, nothing changes; confirmed, the screen closes.
    app.press("退出登录")
    app.wait_for("退出登录？", LABEL)
    app.shot("sign-out-question")
    app.press("取消")
    app.wait_gone("退出登录？", LABEL)
    app.wait_for("年度会员", LABEL)
    app.press("退出登录")
    app.press("退出")
    app.wait_gone("登录邮箱", LABEL)
    app.wait_for("还没有登录", LABEL)
    app.wait_for("登录 / 注册", BUTTON)
    app.shot("signed-out-again")
    app.stop()
