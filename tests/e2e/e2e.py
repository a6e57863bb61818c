"""Steps for acceptance journeys: the built program on a virtual X display, driven the way a
screen-reader user drives it, through its accessibility tree (AT-SPI).

A journey is a module journeys/<name>.py with a function run(session), listed in CMakeLists.txt
beside it (one CTest test per theme). The runner (run.py) makes the Session inside a private D-Bus
session and always closes it: every program it started is killed, the display ends, the temporary
folder goes.

    from e2e import BUTTON, FIELD, LABEL, TAB, loopback_link

    def run(s):
        s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")])  # via dorvika-cli
        app = s.start(env={"STANDIN_MODE": "run"})  # the program; env reaches the stand-in core
        app.wait_for("首页", TAB)                    # waits (bounded) until shown, returns it
        app.shot("home")                             # NN-home.png once the window is still
        app.press("连接")                            # through the accessibility press action
        app.wait_until(lambda: app.find("我的", TAB).checked, "tab selected")
        app.click("搜索", FIELD)                     # fields take the keyboard by a click
        app.type_text("东京", "搜索")              # and waits until the field holds it
        app.wait_gone("连接中")
        app.scroll_to("日志", BUTTON)                # the wheel over the window until it is shown
        app.key("Escape")
        app.close()                                  # the window's close button; waits for the end
        s.fresh_home()                               # next start: empty data folders
        panel = s.start_panel(feed_links=[...])      # stand-in panel and feed; s.start(env=panel.env)

Names are exact strings or compiled regular expressions (re.compile(r"^下载 ")); roles are AT-SPI's
role names. Only what a user can perceive is found: showing, and at least partly inside the window.
"""

import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import stand_ins  # noqa: E402
from stand_ins import loopback_link  # noqa: E402,F401  (for the journeys)

BUTTON = "push button"
ALERT = "alert"  # a transient message
TAB = "push button"  # the tab bar's tabs are checkable buttons
LABEL = "label"
FIELD = "text"

DEFAULT_WAIT = 20.0  # seconds for an element to appear or vanish: ample on a loaded machine
START_WAIT = 30.0  # seconds for a started program to show its window in the tree
POLL = 0.1


class StepFailed(AssertionError):
    pass


def _pump():
    """Lets libatspi take in the events that keep its cache current."""
    context = GLib.MainContext.default()
    for _ in range(1000):
        if not context.pending():
            break
        context.iteration(False)


def _log(message):
    print(f"[{time.monotonic() - _T0:6.1f}s] {message}", flush=True)


_T0 = time.monotonic()


class Element:
    """One object of the program's accessibility tree."""

    def __init__(self, accessible, session):
        self._a = accessible
        self._session = session

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"

    @property
    def name(self):
        return self._a.get_name() or ""

    @property
    def role(self):
        return self._a.get_role_name()

    def _has(self, state):
        return self._a.get_state_set().contains(state)

    @property
    def showing(self):
        return self._has(pyatspi.STATE_SHOWING)

    @property
    def checked(self):
        return self._has(pyatspi.STATE_CHECKED)

    @property
    def focused(self):
        return self._has(pyatspi.STATE_FOCUSED)

    @property
    def enabled(self):
        return self._has(pyatspi.STATE_ENABLED)

    @property
    def extents(self):
        """(x, y, width, height) on the screen. Asked directly: libatspi's cached interface list
        misses the component interface of an item that was hidden when first seen."""
        r = self._a.get_extents(pyatspi.DESKTOP_COORDS)
        return (r.x, r.y, r.width, r.height)

    @property
    def description(self):
        """The accessible description: a row's subtitle."""
        return self._a.get_description() or ""

    @property
    def text(self):
        """The content of a text object (a field's text), or its name when it has none."""
        try:
            return self._a.get_text(0, -1)
        except Exception:
            return self.name

    @property
    def actions(self):
        return [self._a.get_action_name(i) for i in range(self._a.get_n_actions())]

    def press(self):
        """Presses through the accessibility action interface, as a screen reader does."""
        names = self.actions
        for wanted in ("Press", "Toggle", "Activate", "Click"):
            if wanted in names:
                _log(f"press {self!r} ({wanted})")
                if not self._a.do_action(names.index(wanted)):
                    raise StepFailed(f"{self!r}: the action {wanted} was refused")
                return self
        raise StepFailed(f"{self!r} offers no press action (it has {names})")

    def click(self):
        """Clicks the middle of the element with the pointer. Only where Qt offers no working
        action (a text field has to be clicked to take the keyboard)."""
        x, y, w, h = self.extents
        if w <= 0 or h <= 0:
            raise StepFailed(f"{self!r} has no extents to click")
        _log(f"click {self!r} at {x + w // 2},{y + h // 2}")
        self._session._click_at(x + w // 2, y + h // 2)
        return self


def _matches(accessible, name, role):
    if role is not None and accessible.get_role_name() != role:
        return False
    if name is None:
        return True
    actual = accessible.get_name() or ""
    if isinstance(name, re.Pattern):
        return name.search(actual) is not None
    return actual == name


def _overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return aw > 0 and ah > 0 and ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class App:
    """A running copy of the program."""

    def __init__(self, session, process, log_path):
        self._s = session
        self.process = process
        self.log_path = log_path
        self._app = None

    # --- the tree -------------------------------------------------------------------------------

    def _application(self):
        if self._app is not None:
            return self._app
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.get_child_count()):
            candidate = desktop.get_child_at_index(i)
            try:
                # The program itself, or the one a launcher it started runs (the try-out).
                if candidate is not None and _session_of(candidate.get_process_id()) == self.process.pid:
                    self._app = candidate
                    return candidate
            except Exception:
                continue  # an application that went away while we looked
        return None

    @property
    def program_pid(self):
        """The process id of the program that owns the window."""
        app = self._application()
        return app.get_process_id() if app is not None else self.process.pid

    def window(self):
        """The program's shown top-level window (frame), or None while it has none."""
        app = self._application()
        if app is None:
            return None
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child is not None and child.get_role_name() == "frame" and \
                    child.get_state_set().contains(pyatspi.STATE_SHOWING):
                return Element(child, self._s)
        return None

    def _walk(self):
        """Every showing object under the window, depth first."""
        window = self.window()
        if window is None:
            return
        stack = [window._a]
        while stack:
            node = stack.pop()
            try:
                count = node.get_child_count()
            except Exception:
                continue
            for i in reversed(range(count)):
                child = node.get_child_at_index(i)
                if child is None:
                    continue
                try:
                    if not child.get_state_set().contains(pyatspi.STATE_SHOWING):
                        continue  # hidden, and so is everything inside it
                except Exception:
                    continue
                yield child
                stack.append(child)

    def find_all(self, name=None, role=None):
        """The elements a user can perceive now, in reading order, that match name and role (both
        optional)."""
        self._check_running()
        _pump()
        window = self.window()
        if window is None:
            return []
        bounds = window.extents
        found = []
        for accessible in self._walk():
            try:
                if not _matches(accessible, name, role):
                    continue
                r = accessible.get_extents(pyatspi.DESKTOP_COORDS)
            except Exception:
                continue  # an object that went away while we looked
            if _overlaps((r.x, r.y, r.width, r.height), bounds):
                found.append(((r.y, r.x), Element(accessible, self._s)))
        found.sort(key=lambda item: item[0])
        return [element for _, element in found]

    def find(self, name, role=None):
        """The element with this name (and role) shown now, or None."""
        found = self.find_all(name, role)
        return found[0] if found else None

    def names(self, role=None):
        return [e.name for e in self.find_all(role=role)]

    def wait_for(self, name, role=None, timeout=DEFAULT_WAIT):
        """Waits until an element with this name (and role) is shown, and returns it."""
        deadline = time.monotonic() + timeout
        while True:
            element = self.find(name, role)
            if element is not None:
                return element
            if time.monotonic() > deadline:
                raise StepFailed(f"{_describe(name, role)} did not appear within {timeout:g} s; shown: "
                                 + ", ".join(f"{e.role}:{e.name!r}" for e in self.find_all() if e.name))
            time.sleep(POLL)

    def wait_gone(self, name, role=None, timeout=DEFAULT_WAIT):
        """Waits until no element with this name (and role) is shown."""
        deadline = time.monotonic() + timeout
        while self.find(name, role) is not None:
            if time.monotonic() > deadline:
                raise StepFailed(f"{_describe(name, role)} was still shown after {timeout:g} s")
            time.sleep(POLL)

    def wait_until(self, condition, what, timeout=DEFAULT_WAIT):
        """Waits until condition() is true; what says what was awaited when it never is. An error
        inside condition (an element not there yet) counts as not yet, and is reported."""
        deadline = time.monotonic() + timeout
        error = None
        while True:
            self._check_running()
            _pump()
            try:
                if condition():
                    return
            except StepFailed:
                raise
            except Exception as e:
                error = e
            if time.monotonic() > deadline:
                raise StepFailed(f"{what}: not within {timeout:g} s" + (f" (last: {error!r})" if error else ""))
            time.sleep(POLL)

    # --- acting ---------------------------------------------------------------------------------

    def press(self, name, role=BUTTON, timeout=DEFAULT_WAIT):
        """Waits for the control and presses it through its press action."""
        return self.wait_for(name, role, timeout).press()

    def click(self, name, role=None, timeout=DEFAULT_WAIT):
        """Waits for the element and clicks it with the pointer (see Element.click)."""
        return self.wait_for(name, role, timeout).click()

    def type_text(self, text, field=None):
        """Types text into whatever has the keyboard focus, Chinese included. With field (a field's
        name, or (name, role)), waits until that field ends with the text: keys travel over the
        display and presses over the accessibility bus, so a press that follows at once can reach
        the program before the last keys do."""
        _log(f"type {text!r}")
        self._s._map_keys(text)
        self._s._xdotool("type", "--delay", "30", "--", text)
        if field is not None:
            name, role = field if isinstance(field, tuple) else (field, FIELD)

            def holds():
                element = self.find(name, role)
                return element is not None and element.text.endswith(text)
            self.wait_until(holds, f"{_describe(name, role)} holds {text!r}")

    def scroll_to(self, name, role=None, limit=20):
        """Turns the mouse wheel over the middle of the window until the element is shown, as a user
        scrolls a list down to a row; returns it."""
        for _ in range(limit):
            element = self.find(name, role)
            if element is not None:
                return element
            x, y, w, h = self.window().extents
            _log(f"scroll down for {_describe(name, role)}")
            self._s._wheel_at(x + w // 2, y + h // 2)
        return self.wait_for(name, role, timeout=2)

    def key(self, *keys):
        """Presses keys by X key name, for example "Escape", "alt+Left", "Tab", "Return"."""
        _log(f"key {' '.join(keys)}")
        self._s._xdotool("key", "--delay", "30", *keys)

    def take_keyboard(self):
        """Gives the window the keyboard as a desktop gives it to a window it opens (there is no
        window manager here), without a click."""
        _log("the window takes the keyboard")
        for window in self._s._windows_of(self.program_pid):
            self._s._xdotool("windowfocus", "--sync", window)

    def focused(self):
        """The element that has the keyboard now, or None. Qt marks the focus scopes around it as
        focused too (the page stack, a sheet): the innermost, and so smallest, is the one."""
        focused = [element for element in self.find_all() if element.focused]
        return min(focused, key=lambda e: e.extents[2] * e.extents[3], default=None)

    def key_to(self, name, role=BUTTON, key="Tab", limit=30):
        """Presses key (Tab, shift+Tab, Right, ...) until the control with this name (and role) has
        the keyboard, each time waiting until the keyboard has moved on; returns the control."""
        def where():
            element = self.focused()
            return None if element is None else (element.role, element.name, element.extents)

        for _ in range(limit):
            element = self.focused()
            if element is not None and _matches(element._a, name, role):
                return element
            before = where()
            self.key(key)
            try:
                self.wait_until(lambda: where() != before, f"{key} moves the keyboard on from {before}", timeout=2)
            except StepFailed:
                self._check_running()  # else the keyboard went to something not shown (a page on its way out)
        raise StepFailed(f"{key} did not bring the keyboard to {_describe(name, role)} in {limit} presses")

    def shot(self, step):
        """Saves a picture of the window as NN-step.png once it has stopped changing."""
        return self._s.shot(step, self)

    def has_window_icon(self):
        """Whether the window carries its icon for the desktop's task bar."""
        return self._s._has_window_icon(self.program_pid)

    # --- life -----------------------------------------------------------------------------------

    def _check_running(self):
        code = self.process.poll()
        if code is not None:
            raise StepFailed(f"the program ended with code {code}; its output:\n{_tail(self.log_path)}")

    def close(self, timeout=DEFAULT_WAIT):
        """Closes the window as a window manager's close button does, and waits until the program
        has ended by itself; returns its exit code."""
        _log("close the window")
        self._s._close_window(self.program_pid)
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"the program was still running {timeout:g} s after its window was closed")
        self._app = None
        return code

    def stop(self):
        """Ends the program and everything it started (its process group, then whatever else is
        left in its session): TERM, then KILL."""
        if self.process.poll() is None:
            _log("stop the program")
        stand_ins.end_group(self.process, grace=5.0)
        for pid in session_processes(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._app = None


def _describe(name, role):
    what = name.pattern if isinstance(name, re.Pattern) else name
    return f"{role or 'element'} {what!r}"


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _single_colour(ppm):
    """Whether a binary PPM (P6 with three header lines) is one colour throughout."""
    pixels = ppm.split(b"\n", 3)[3]
    return pixels == pixels[:3] * (len(pixels) // 3)


def _tail(path, lines=40):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def _session_of(pid):
    """The session id of a process, or None when it has gone."""
    try:
        return os.getsid(pid)
    except OSError:
        return None


def session_processes(sid):
    """The ids of the processes that still run in a session."""
    return stand_ins.running_processes(session=sid)


class Tray:
    """The program's tray icon as a desktop panel meets it: a stand-in StatusNotifierWatcher on the
    session bus (started before the program, which looks for one when it makes its icon), the item
    the program registers there, and the item's com.canonical.dbusmenu menu."""

    ITEM = "org.kde.StatusNotifierItem"
    MENU = "com.canonical.dbusmenu"

    def __init__(self, root):
        import dbus  # only here: the other journeys do without it
        self._dbus = dbus
        self._bus = dbus.SessionBus()
        self._watcher = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__),
                                                                       "status_notifier_watcher.py")],
                                         stdout=subprocess.PIPE, stderr=open(os.path.join(root, "watcher.log"), "wb"),
                                         start_new_session=True)
        if not select.select([self._watcher.stdout], [], [], 15)[0] or self._watcher.stdout.readline() != b"ready\n":
            raise StepFailed("the stand-in StatusNotifierWatcher did not start")
        self._item = None

    def _properties(self, name, path):
        return self._dbus.Interface(self._bus.get_object(name, path), self._dbus.PROPERTIES_IFACE)

    def item(self, timeout=DEFAULT_WAIT):
        """The bus name of the program's tray icon, once it has registered."""
        deadline = time.monotonic() + timeout
        while self._item is None:
            items = self._properties("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher").Get(
                "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
            if items:
                self._item = str(items[0])
            elif time.monotonic() > deadline:
                raise StepFailed(f"no tray icon registered within {timeout:g} s")
            else:
                time.sleep(0.1)
        return self._item

    def _get(self, prop):
        return self._properties(self.item(), "/StatusNotifierItem").Get(self.ITEM, prop)

    def tooltip(self):
        """The tooltip's title and text, one line each."""
        _, _, title, text = self._get("ToolTip")
        return "\n".join(str(part) for part in (title, text) if str(part))

    def _menu(self):
        return self._dbus.Interface(self._bus.get_object(self.item(), self._get("Menu")), self.MENU)

    def entries(self):
        """The menu's visible entries as {label: id}."""
        _, layout = self._menu().GetLayout(0, -1, [])
        found = {}

        def walk(node):
            node_id, props, children = node
            if node_id != 0 and props.get("visible", True) and props.get("type", "standard") != "separator":
                found[str(props.get("label", ""))] = int(node_id)
            for child in children:
                walk(child)
        walk(layout)
        return found

    def wait_until(self, condition, what, timeout=DEFAULT_WAIT):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise StepFailed(f"{what}: not within {timeout:g} s (tooltip {self.tooltip()!r}, "
                                 f"menu {list(self.entries())})")
            time.sleep(0.1)

    def click(self, label):
        """Clicks a menu entry as the panel does."""
        entries = self.entries()
        if label not in entries:
            raise StepFailed(f"no tray menu entry {label!r} in {list(entries)}")
        _log(f"tray menu {label!r}")
        self._menu().Event(entries[label], "clicked", self._dbus.Int32(0, variant_level=1), self._dbus.UInt32(0))

    def picture(self, path):
        """Saves the icon the tray shows now (its largest pixmap) as a PNG."""
        pixmaps = self._get("IconPixmap")
        if not pixmaps:
            raise StepFailed("the tray icon has no pixmap")
        width, height, data = max(pixmaps, key=lambda p: int(p[0]))
        argb = bytes(data)
        rgba = bytearray(len(argb))
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = argb[1::4], argb[2::4], argb[3::4], argb[0::4]
        subprocess.run(["convert", "-size", f"{int(width)}x{int(height)}", "-depth", "8", "rgba:-", path],
                       input=bytes(rgba), check=True, timeout=30)
        _log(f"picture {os.path.basename(path)}")

    def close(self):
        stand_ins.end_group(self._watcher, grace=2.0)


class Session:
    """A virtual display, a temporary folder with a copy of the program and the stand-in core,
    and the data folders the program uses. Nothing outside the temporary folder is touched. With
    installed (the program's path on the PATH, such as /usr/bin/dorvika) the installed program runs
    as it is, with the core that its folder holds."""

    def __init__(self, dist, core, cli, shots, theme, keep=False, installed=None):
        self.theme = theme
        self.shots = shots
        self._cli = cli
        self._dist = dist
        self._core = core
        self._keep = keep
        self._apps = []
        self._panels = []
        self._xvfb = None
        self._clipboard = None  # the xclip that owns the clipboard, while it does
        self._spare_keys = None  # key codes free for characters the keyboard map lacks
        self._keys = {}  # character -> the key code it was given
        self._step = 0
        self._homes = 0
        self._tray = None
        self.root = tempfile.mkdtemp(prefix="dorvika-e2e-")
        # What the stand-in core was given at its last start (see core()).
        self.core_record = os.path.join(self.root, "core-record.json")
        # The program as delivered: the host, data/libapp.so, and the core in core/.
        self.installed = installed
        if installed:
            self.program = installed
            self.program_dir = os.path.dirname(os.path.realpath(installed))
        else:
            self.program_dir = os.path.join(self.root, "program")
            self.program = stand_ins.copy_program(dist, core, self.program_dir)
        shutil.rmtree(shots, ignore_errors=True)
        os.makedirs(shots)
        self.fresh_home()
        self._start_display()

    # --- data -----------------------------------------------------------------------------------

    def fresh_home(self):
        """Switches to new, empty data, configuration, cache and runtime folders: the next start is
        a first start."""
        self._homes += 1
        self.home = os.path.join(self.root, f"home{self._homes}")
        for sub in ("data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        self.data_dir = os.path.join(self.home, "data", "Dorvika")

    def _home_env(self):
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
        }

    def cli(self, *args, stdin=""):
        """Runs dorvika-cli on the current data folder; returns its standard output."""
        env = self._base_env()
        result = subprocess.run([self._cli, "--data-dir", self.data_dir, *args], input=stdin.encode(),
                                env=env, capture_output=True, timeout=30)
        if result.returncode != 0:
            raise StepFailed(f"dorvika-cli {' '.join(args)} ended with {result.returncode}: "
                             + result.stderr.decode(errors="replace"))
        return result.stdout.decode()

    def prepare_book(self, onboarded=True, links=(), switches=None):
        """Writes the saved line book through dorvika-cli: onboarded or not, with these share links
        and switches (for example {"adBlock": True})."""
        os.makedirs(self.data_dir, exist_ok=True)
        text = self.cli("book", stdin=json.dumps({"onboarded": onboarded, **(switches or {})}))
        with open(os.path.join(self.data_dir, "lines.json"), "w", encoding="utf-8") as f:
            f.write(text.strip())
        if links:
            added = self.cli("import", stdin="\n".join(links) + "\n").strip()
            if added != str(len(links)):
                raise StepFailed(f"dorvika-cli import added {added} of {len(links)} lines")

    def book(self):
        """The saved line book as the program last wrote it (lines.json), as a dict."""
        with open(os.path.join(self.data_dir, "lines.json"), encoding="utf-8") as f:
            return json.load(f)

    def core(self):
        """The core running now as (process id, the configuration it was given as a dict), or None
        while none runs: its marker file and what the stand-in core recorded when it started."""
        try:
            with open(os.path.join(self.data_dir, "core.pid"), encoding="utf-8") as f:
                pid = int(f.readline())
            with open(self.core_record, encoding="utf-8") as f:
                config = json.loads(json.load(f)["config"])
        except (OSError, ValueError, KeyError):
            return None
        return pid, config

    def expect_clean_end(self, app, core_pid, cause):
        """The program, asked to end from outside (cause says how), ends with 0 through its own way
        out: the core it ran (core_pid) is stopped and its marker cleared."""
        try:
            code = app.process.wait(timeout=DEFAULT_WAIT)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"the program still runs after {cause}") from None
        if code != 0:
            raise StepFailed(f"the program ended with {code} after {cause}")
        if os.path.exists(os.path.join(self.data_dir, "core.pid")):
            raise StepFailed("core.pid is left: the core was not stopped by the program")
        if os.path.exists(f"/proc/{core_pid}"):
            raise StepFailed(f"the core outlived the program after {cause}")

    def start_panel(self, *options, member_links=(), feed_links=(), subscription_links=()):
        """Starts the stand-in panel and line feed (tests/support/stand_in_panel.py; options such as
        "--plan", "年度会员") serving these share links, until the session ends. Start the program
        with env=panel.env; panel.control({"signInExpired": True}) changes the run."""
        files = []
        for kind, links in (("member", member_links), ("feed", feed_links), ("subscription", subscription_links)):
            files += [f"--{kind}-lines", os.path.join(self.root, f"{kind}-lines{len(self._panels)}.txt")]
            with open(files[-1], "w", encoding="utf-8") as f:
                f.writelines(link + "\n" for link in links)
        panel = stand_ins.StandInPanel(os.path.join(self.root, f"panel{len(self._panels)}"), *files, *options)
        self._panels.append(panel)
        _log(f"stand-in panel at {panel.info['panel']}")
        return panel

    # --- the program ----------------------------------------------------------------------------

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "DORVIKA_", "STANDIN_", "XDG_")) and k != "LOCALAPPDATA"}
        env.update(self._home_env())
        return env

    def _program_env(self, env):
        variables = self._base_env()
        variables.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "DORVIKA_THEME": self.theme,
            "STANDIN_RECORD": self.core_record,
        })
        variables.update(env or {})
        return variables

    def _launch(self, command, env, what):
        self._launches = getattr(self, "_launches", 0) + 1
        log_path = os.path.join(self.root, f"program{self._launches}.log")
        _log(f"start {what} ({self.theme}, {os.path.basename(self.home)})")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, cwd=self.root, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        app = App(self, process, log_path)
        self._apps.append(app)
        app.wait_until(lambda: app.window() is not None, "the program's window in the accessibility tree",
                       START_WAIT)
        return app

    def start(self, env=None, wrap=()):
        """Starts the program on the current data folder and waits until its window is in the
        tree. env adds variables, for example STANDIN_MODE for the stand-in core; wrap is a command
        that runs it (for example ip netns exec NAME)."""
        return self._launch([*wrap, self.program], self._program_env(env), "the program")

    def start_tryout(self, tmp):
        """Starts the try-out run (scripts/tryout.py) of the built program as a user would, with tmp as
        its temporary folder, and waits until its window is in the tree. App.process is the
        launcher; it ends after the window has closed."""
        script = os.path.join(os.path.dirname(os.path.dirname(stand_ins.HERE)), "scripts", "tryout.py")
        return self._launch([sys.executable, script, "--dist", self._dist, "--core", self._core],
                            self._program_env({"TMPDIR": tmp}), "the try-out run")

    # --- display --------------------------------------------------------------------------------

    def _start_display(self):
        try:
            self._xvfb, self.display = stand_ins.start_display(os.path.join(self.root, "xvfb.log"))
        except RuntimeError as error:
            raise StepFailed(str(error)) from None
        _log(f"Xvfb on display {self.display}")

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display}, check=True,
                       timeout=30, stdout=subprocess.DEVNULL)

    def _click_at(self, x, y):
        # "mousemove --sync" waits for the pointer to move, which it never does when it is there
        # already (a second click on the same spot): xdotool then hangs for seconds.
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], env={**os.environ, "DISPLAY": self.display},
                               check=True, capture_output=True, text=True, timeout=30).stdout
        if f"X={x}\n" in where and f"Y={y}\n" in where:
            self._xdotool("click", "1")
        else:
            self._xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def _wheel_at(self, x, y):
        self._xdotool("mousemove", str(x), str(y), "click", "5")

    def _windows_of(self, pid):
        """The X ids of the program's shown windows."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                              env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True,
                              timeout=30).stdout.split()

    def _has_window_icon(self, pid):
        """Whether the program's window carries an icon for the desktop (_NET_WM_ICON)."""
        for window in self._windows_of(pid):
            shown = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_ICON"],
                                   env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True,
                                   timeout=30).stdout
            if shown.startswith("_NET_WM_ICON = "):
                return True
        return False

    def _close_window(self, pid):
        """Sends WM_DELETE_WINDOW to the program's window: there is no window manager to do it,
        and xdotool can only destroy a window or kill its client."""
        found = self._windows_of(pid)
        if not found:
            raise StepFailed("the program has no window to close")
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise StepFailed(f"cannot open display {self.display}")
        try:
            for window in found:
                event = _ClientMessage(type=33, send_event=1, display=display, window=int(window),
                                       message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0), format=32)
                event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
                padded = _XEvent(message=event)
                x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(padded))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def _map_keys(self, text):
        """Gives every character of text that the keyboard map lacks a key of its own, for good.
        xdotool would otherwise remap one spare key per character while typing, and Qt, which
        reads the map again only at the next key, then loses characters."""
        if self._spare_keys is None:
            listing = subprocess.run(["xmodmap", "-pke"], env={**os.environ, "DISPLAY": self.display},
                                     check=True, capture_output=True, text=True, timeout=30).stdout
            self._spare_keys = []
            for line in listing.splitlines():
                code, _, symbols = line.partition("=")
                if not symbols.split() or symbols.split()[0].startswith("XF86"):
                    self._spare_keys.append(int(code.split()[1]))
        wanted = [c for c in dict.fromkeys(text) if ord(c) > 0x7E and c not in self._keys]
        if not wanted:
            return
        if len(wanted) > len(self._spare_keys):
            raise StepFailed(f"{len(wanted)} new characters to type, {len(self._spare_keys)} spare keys left")
        expressions = []
        for character in wanted:
            code = self._spare_keys.pop(0)
            self._keys[character] = code
            expressions += ["-e", f"keycode {code} = U{ord(character):04X}"]
        subprocess.run(["xmodmap", *expressions], env={**os.environ, "DISPLAY": self.display}, check=True,
                       timeout=30)

    def _grab(self, box):
        """The screen inside box as binary PPM."""
        x, y, w, h = box
        return subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                               "ppm:-"], env={**os.environ, "DISPLAY": self.display}, check=True,
                              capture_output=True, timeout=30).stdout

    def shot(self, step, app=None, settle=4.0):
        """Saves the window (or the whole screen) as NN-step.png once it has looked the same for
        half a second and is not a single colour (waiting at most settle seconds), so that a
        picture is taken neither mid-animation nor before a new window's first frame."""
        self._step += 1
        window = app.window() if app is not None else None
        box = window.extents if window is not None else (0, 0, 1280, 1024)
        path = os.path.join(self.shots, f"{self._step:02d}-{step}.png")
        deadline = time.monotonic() + settle
        picture = self._grab(box)
        since = time.monotonic()
        while time.monotonic() < deadline and (time.monotonic() - since < 0.5 or _single_colour(picture)):
            time.sleep(0.1)
            again = self._grab(box)
            if again != picture:
                picture, since = again, time.monotonic()
        subprocess.run(["convert", "ppm:-", path], input=picture, check=True, timeout=30)
        _log(f"picture {os.path.relpath(path, self.shots)}")
        return path

    # --- the end --------------------------------------------------------------------------------

    def on_failure(self):
        """A picture and the program's output, for whoever reads the failed run."""
        for app in self._apps:
            if app.process.poll() is None:
                try:
                    self.shot("failed", app, settle=0)
                    shown = ", ".join(f"{e.role}:{e.name!r}" for e in app.find_all() if e.name)
                    print("shown: " + shown, file=sys.stderr)
                except Exception as error:  # the report must not hide the failure
                    print(f"(no picture: {error})", file=sys.stderr)
            print(f"--- program output ({os.path.basename(app.log_path)}) ---\n{_tail(app.log_path)}",
                  file=sys.stderr)

    def set_clipboard(self, text):
        """Puts text on the display's clipboard, as copying it in another program does."""
        if self._clipboard is not None:
            stand_ins.end_group(self._clipboard, grace=1.0)
        _log(f"clipboard {text!r}")
        # -quiet keeps xclip in the foreground, owning the clipboard until it is ended.
        self._clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           env={**os.environ, "DISPLAY": self.display}, start_new_session=True)
        self._clipboard.stdin.write(text.encode("utf-8"))
        self._clipboard.stdin.close()
        # xclip owns the clipboard only once it has read its input: a paste before then finds nothing.
        deadline = time.monotonic() + DEFAULT_WAIT
        while subprocess.run(["xclip", "-selection", "clipboard", "-o"], env={**os.environ, "DISPLAY": self.display},
                             capture_output=True, timeout=30).stdout != text.encode("utf-8"):
            if time.monotonic() > deadline:
                raise StepFailed("the clipboard did not take the text")
            time.sleep(POLL)

    def set_clipboard_picture(self, path):
        """Puts a PNG picture on the display's clipboard, as copying a screenshot does."""
        if self._clipboard is not None:
            stand_ins.end_group(self._clipboard, grace=1.0)
        _log(f"clipboard picture {os.path.basename(path)}")
        env = {**os.environ, "DISPLAY": self.display}
        self._clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet", "-t", "image/png", "-i", path],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        deadline = time.monotonic() + DEFAULT_WAIT
        while b"image/png" not in subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"], env=env,
                                                 capture_output=True, timeout=30).stdout:
            if time.monotonic() > deadline:
                raise StepFailed("the clipboard did not take the picture")
            time.sleep(POLL)

    def tray(self):
        """A desktop panel that hosts tray icons; start it before the program."""
        if self._tray is None:
            self._tray = Tray(self.root)
        return self._tray

    def tray_picture(self, step):
        """Saves the tray icon as NN-step.png."""
        self._step += 1
        path = os.path.join(self.shots, f"{self._step:02d}-{step}.png")
        self._tray.picture(path)
        return path

    def close(self):
        for app in self._apps:
            app.stop()
        if self._tray is not None:
            self._tray.close()
        if self._clipboard is not None:
            stand_ins.end_group(self._clipboard, grace=1.0)
        for panel in self._panels:
            panel.close()
        if self._xvfb is not None:
            stand_ins.end_group(self._xvfb, grace=3.0)
        if not self._keep:
            shutil.rmtree(self.root, ignore_errors=True)
