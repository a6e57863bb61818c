"""The regions tab and the place search page: lines in Tokyo (two), Osaka, Hong Kong and one that names
no place; expanding a country, the subtitles, searching (tokyo, 日本, a text that matches nothing), a pick
that connects and returns to the home tab, and the page from the home search field that closes after a
pick."""

import re

from e2e import BUTTON, FIELD, LABEL, TAB, loopback_link

CONNECTED = re.compile(r"^已受保护 · \d\d:\d\d:\d\d$")


def search(app, text):
    app.click("搜索所有位置", FIELD)
    app.type_text(text, "搜索所有位置")


def clear(app):
    """Empties the search with its clear button, and waits until it is empty: the next keys must
    not arrive before the press does."""
    app.press("清除")
    app.wait_until(lambda: app.find("搜索所有位置", FIELD).text == "", "the search is empty")


def run(s):
    s.prepare_book(onboarded=True, links=[
        loopback_link(20001, "Tokyo 01"), loopback_link(20002, "Tokyo 02"), loopback_link(20003, "Osaka 03"),
        loopback_link(20004, "Hong Kong 04"), loopback_link(20005, "Atlantis 05")])
    app = s.start()
    app.press("所有位置", TAB)
    app.wait_for("智能选择", BUTTON)
    app.wait_for("香港", BUTTON)
    app.wait_for("日本", BUTTON)
    app.wait_for("2 个城市", LABEL)
    app.wait_for("其他线路", LABEL)
    app.wait_for("Atlantis 05", BUTTON)
    # Japan holds the line a connect would use: it opens by itself.
    app.wait_for("最快的服务器", BUTTON)
    app.wait_for("东京", BUTTON)
    app.wait_for("2 台服务器", LABEL)
    app.wait_for("大阪", BUTTON)
    app.shot("expanded")
    app.press("日本")
    app.wait_gone("最快的服务器", BUTTON)
    app.wait_gone("大阪", BUTTON)
    app.shot("collapsed")

    search(app, "tokyo")
    app.wait_gone("大阪", BUTTON)
    app.wait_gone("智能选择", BUTTON)
    app.wait_for("东京", BUTTON)
    app.shot("search-tokyo")
    clear(app)
    search(app, "日本")
    app.wait_for("大阪", BUTTON)  # a search opens what it finds
    app.wait_gone("香港", BUTTON)
    clear(app)
    search(app, "巴黎")
    app.wait_for("没有找到「巴黎」", LABEL)
    app.shot("no-match")
    clear(app)

    # A pick connects and brings the home tab back.
    app.press("香港")
    app.wait_until(lambda: app.find("首页", TAB).checked, "the home tab in front again")
    app.wait_for(CONNECTED, LABEL, timeout=20)
    app.wait_for("香港", LABEL)
    app.shot("picked")

    # The search page from the home screen: focused at once, closed after a pick.
    app.press("搜索所有位置")
    app.wait_for("返回", BUTTON)
    app.wait_until(lambda: app.find("搜索所有位置", FIELD).focused, "the page's search takes the keyboard")
    app.type_text("osaka", "搜索所有位置")
    app.wait_for("大阪", BUTTON)
    app.shot("search-page")
    app.press("大阪")
    app.wait_gone("返回", BUTTON)
    app.wait_for("大阪，日本", LABEL, timeout=20)
    app.stop()
