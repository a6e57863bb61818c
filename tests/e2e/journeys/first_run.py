"""First run: the introduction's pages by their buttons to the shell and its three tabs; with no lines
the connect panel offers an account and the import, each leading to its screen, and the me tab leads to
the lines; the next start goes straight to the shell, and so does a book prepared as onboarded."""

import re

from e2e import BUTTON, LABEL, TAB, StepFailed, loopback_link

LINK_FORMS = re.compile(r"^能读的分享链接：vless://、vmess://、trojan://、ss://、hysteria2:// 和 hy2://")

PAGES = ["点一下，连上全世界", "聪明分流", "不记录你上了什么网"]
TABS = ["首页", "所有位置", "我的"]
# What shows that a tab's page is in front.
PAGE_MARKS = [("搜索所有位置", BUTTON), ("智能选择", BUTTON), ("我的", LABEL)]


def expect_shell(app):
    for tab in TABS:
        app.wait_for(tab, TAB)
    for gone in ("跳过", "下一步", "开始使用"):
        app.wait_gone(gone, BUTTON)  # the introduction may still be on its way out


def back_from(app, mark):
    """Leaves the page that shows the button mark by its back control; a press that comes while the
    page still slides in is not taken, so it is pressed again (a few times at most)."""
    for _ in range(5):
        app.press("返回")
        try:
            app.wait_gone(mark, BUTTON, timeout=3)
            return
        except StepFailed:
            continue
    raise StepFailed(f"返回 did not leave the page with {mark!r}")


def select_tab(app, index):
    app.press(TABS[index], TAB)
    app.wait_until(lambda: app.find(TABS[index], TAB).checked, f"tab {TABS[index]!r} selected")
    app.wait_for(*PAGE_MARKS[index])
    for other in range(len(TABS)):
        if other == index:
            continue
        if app.wait_for(TABS[other], TAB).checked:
            raise StepFailed(f"tab {TABS[other]!r} is still selected beside {TABS[index]!r}")
        app.wait_gone(*PAGE_MARKS[other])


def run(s):
    app = s.start()
    app.wait_for(PAGES[0], LABEL)
    app.wait_for("跳过", BUTTON)
    # Given once the first frame is drawn.
    app.wait_until(app.has_window_icon, "the window carries its icon")
    app.shot("onboarding-1")
    app.press("下一步")
    app.wait_for(PAGES[1], LABEL)
    app.wait_gone(PAGES[0], LABEL)
    app.shot("onboarding-2")
    app.press("下一步")
    app.wait_for(PAGES[2], LABEL)
    app.wait_gone(PAGES[1], LABEL)
    app.wait_gone("跳过", BUTTON)  # the last page has no skip
    app.shot("onboarding-3")
    app.press("开始使用")
    expect_shell(app)
    if not app.find("首页", TAB).checked:
        raise StepFailed("the shell opened on another tab than 首页")
    app.shot("shell-home")

    # No lines yet: no connect button, but the two ways to get lines.
    app.wait_for("导入线路", BUTTON)
    app.wait_gone("一键连接", BUTTON)
    if app.find("登录 / 注册", BUTTON).description != "注册送 7 天":
        raise StepFailed("the account offer does not mention the trial")
    app.press("登录 / 注册")
    app.wait_for("注册并开始试用", BUTTON)
    app.shot("offer-sign-up")
    back_from(app, "注册并开始试用")
    app.press("导入线路")
    app.wait_for(LINK_FORMS, LABEL)  # the import sheet over the lines page
    app.shot("offer-import")
    app.take_keyboard()
    app.key("Escape")
    app.wait_gone(LINK_FORMS, LABEL)
    back_from(app, "导入")
    app.wait_for("导入线路", BUTTON)

    select_tab(app, 1)
    app.shot("shell-places")
    select_tab(app, 2)
    app.shot("shell-me")
    # The lines are one step from the me tab.
    app.press("我的线路")
    app.wait_for("导入", BUTTON)
    app.wait_for(re.compile(r"^还没有线路。"), LABEL)
    back_from(app, "导入")
    select_tab(app, 0)

    # Closing the window ends the program; finishing the introduction is remembered.
    code = app.close()
    if code != 0:
        raise StepFailed(f"the program ended with code {code} when its window was closed")
    app = s.start()
    expect_shell(app)
    app.shot("second-start")
    app.stop()

    # Skipping from the first page also finishes it.
    s.fresh_home()
    app = s.start()
    app.press("跳过")
    expect_shell(app)
    app.stop()

    # A book that is onboarded already, with lines, prepared by dorvika-cli.
    s.fresh_home()
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo"), loopback_link(20002, "Los Angeles")])
    app = s.start()
    expect_shell(app)
    app.shot("prepared-book")
    app.stop()
