#!/usr/bin/env python3
"""The try-out run: the built program with the stand-in core, a stand-in panel and line feed on
127.0.0.1, and servers for the seeded lines, all in a throw-away folder that goes when the window
closes. The user's own data folder and settings are neither read nor written. The window and the
stand-in panel end with the run, also when it is killed; the folder of a killed run (its TLS key in it)
is removed by the next try-out.

    scripts/tryout.py --dist BUILD/dist --core BUILD/tests/support/stand_in_core

(scripts/run --try builds and runs it.) Prints the demo account on standard error first."""

import argparse
import fcntl
import os
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.dont_write_bytecode = True  # nothing of the run stays behind, not even in the source tree
import stand_ins  # noqa: E402

TITLE = "Brassvane（试用）"
FOLDER_PREFIX = "brassvane-try-"
MARKER = "try-out.lock"  # in a run's folder; locked while that run lives
CORE_VERSION = "试用替身"  # the me screen shows " · Xray " and this: not the real core
EMAIL = "demo@brassvane.test"
PASSWORD = "brassvane-demo"

# (name, how its server answers a connection): fast at once; slow after about a second; dead never.
FEED_LINES = [
    ("香港 01", "fast"), ("香港 02", "slow"), ("首尔 01", "dead"), ("东京 01", "fast"), ("东京 02", "fast"),
    ("大阪 01", "slow"), ("台北 01", "fast"), ("首尔 02", "fast"), ("新加坡 01", "fast"),
    ("洛杉矶 01", "slow"), ("圣何塞 01", "fast"), ("圣何塞 02", "fast"), ("备用线路", "fast"),
]
MEMBER_LINES = [
    ("会员 香港 IPLC", "fast"), ("会员 东京 专线", "fast"), ("会员 新加坡 专线", "slow"),
    ("会员 首尔 01", "fast"), ("会员 洛杉矶 精品", "fast"), ("会员 台北 01", "dead"), ("会员 备用", "fast"),
]


def _drops(listener):
    """How many connection requests the kernel has dropped at this listener's full queue."""
    return struct.unpack("9I", listener.getsockopt(socket.SOL_SOCKET, SO_MEMINFO, 36))[SK_MEMINFO_DROPS]


SO_MEMINFO = 55  # Linux: the socket's memory figures, its drop count among them
SK_MEMINFO_DROPS = 8


class _Full:
    """A listener whose queue is kept full; a slow one makes room for a while after each drop."""

    OPEN_AFTER = 0.5  # seconds after a drop: room for the retransmission a second after it
    OPEN_FOR = 1.1

    def __init__(self, slow):
        self.slow = slow
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.listener.setblocking(False)
        # Connect until a request goes unanswered: the queue is then full, and its size known. The
        # unanswered request is withdrawn, so that it does not come back later.
        self.size = 0
        while self._connect():
            self.size += 1
            if self.size > 16:
                raise RuntimeError("a listener kept taking connections")
        self.drops = _drops(self.listener)
        self.open_at = self.close_at = None

    def _connect(self):
        filler = socket.socket()
        filler.setblocking(False)
        try:
            filler.connect(self.listener.getsockname())
        except BlockingIOError:
            pass
        answered = bool(select.select([], [filler], [], 0.3)[1])
        filler.close()  # a completed connection stays in the listener's queue until taken
        return answered

    def _drain(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connection.close()

    def tend(self, now):
        if not self.slow:
            return
        seen = _drops(self.listener)
        if seen > self.drops:
            self.drops = seen
            if self.open_at is None and self.close_at is None:
                self.open_at = now + self.OPEN_AFTER
            self.close_at = now + self.OPEN_AFTER + self.OPEN_FOR
        if self.open_at is not None and now >= self.open_at:
            self._drain()
            self.open_at = None
        elif self.close_at is not None and self.open_at is None and now >= self.close_at:
            self._drain()
            for _ in range(self.size):
                self._connect()
            self.close_at = None


class LineServers:
    """Loopback listeners for the seeded lines, so that the latency probe meets every band.

    A fast one accepts at once. A slow or dead one keeps its queue full, so the kernel drops a
    connection request, and the client sends it again a second later (TCP's first retransmission);
    a slow one makes room for that second attempt after each drop it sees, a dead one never does
    (the probe gives up after 3 s)."""

    def __init__(self):
        self._fast, self._full = [], []
        self._stop = threading.Event()
        self._thread = None

    def port(self, kind):
        if kind == "fast":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(64)
            listener.setblocking(False)
            self._fast.append(listener)
        else:
            self._full.append(_Full(slow=kind == "slow"))
            listener = self._full[-1].listener
        return listener.getsockname()[1]

    def start(self):
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            readable, _, _ = select.select(self._fast, [], [], 0.02)
            for listener in readable:
                try:
                    listener.accept()[0].close()
                except OSError:
                    pass
            now = time.monotonic()
            for full in self._full:
                full.tend(now)

    def close(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join(timeout=5)
        for listener in self._fast + [full.listener for full in self._full]:
            listener.close()


def private_env(home, panel):
    """The program's environment: the user's session (display, bus, theme), but data, settings,
    cache and runtime folders of the run, and the stand-ins."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LOCALAPPDATA", "DORVIKA_PANEL_URL", "DORVIKA_PANEL_CA", "DORVIKA_FEED")
           and not k.startswith("STANDIN_")}
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        # The session's sockets stay where they are while the run gets a runtime folder of its own
        # (the program's one-copy lock lives there, so the user's own copy may keep running).
        wayland = env.get("WAYLAND_DISPLAY")
        if wayland and not os.path.isabs(wayland):
            env["WAYLAND_DISPLAY"] = os.path.join(runtime, wayland)
        if "DBUS_SESSION_BUS_ADDRESS" not in env and os.path.exists(os.path.join(runtime, "bus")):
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(runtime, "bus")
    for variable in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
        env[variable] = os.path.join(home, variable.lower())
        os.makedirs(env[variable], mode=0o700)
    env.update(panel.env)
    env.update({"STANDIN_VERSION": CORE_VERSION, "STANDIN_BALANCER": "1"})
    return env


def claim(folder):
    """Marks folder as this run's: a marker that stays locked while the run lives (the system
    releases the lock however the run ends). Returns the marker's descriptor. The marker is locked
    before it gets its name, so that no other try-out ever sees it unlocked."""
    fresh = os.path.join(folder, MARKER + ".new")
    marker = os.open(fresh, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600)
    fcntl.flock(marker, fcntl.LOCK_EX)
    os.rename(fresh, os.path.join(folder, MARKER))
    return marker


def remove_earlier_runs(tmp):
    """Removes the folders that try-outs made in tmp and left behind (a killed run cannot clean up):
    this user's folders with a marker that no living run holds. Nothing else is touched."""
    try:
        names = [name for name in os.listdir(tmp) if name.startswith(FOLDER_PREFIX)]
    except OSError:
        return
    for name in names:
        folder = os.path.join(tmp, name)
        try:
            found = os.lstat(folder)
            if not stat.S_ISDIR(found.st_mode) or found.st_uid != os.getuid():
                continue
            marker = os.open(os.path.join(folder, MARKER), os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:  # no marker: not a try-out's folder
            continue
        try:
            if stat.S_ISREG(os.fstat(marker).st_mode):
                fcntl.flock(marker, fcntl.LOCK_EX | fcntl.LOCK_NB)
                shutil.rmtree(folder, ignore_errors=True)
        except BlockingIOError:  # a try-out that still runs
            pass
        finally:
            os.close(marker)


def main():
    parser = argparse.ArgumentParser(description="The try-out run of the built program.")
    parser.add_argument("--dist", required=True, help="the built dist folder (dorvika, data/libapp.so)")
    parser.add_argument("--core", required=True, help="the stand-in core executable")
    options = parser.parse_args()

    remove_earlier_runs(tempfile.gettempdir())
    folder = tempfile.mkdtemp(prefix=FOLDER_PREFIX)
    marker = claim(folder)
    ends_with_run = stand_ins.ending_with_this_process()  # also when this run is killed
    servers, panel, program = LineServers(), None, None
    stop = threading.Event()

    def ending(signum, frame):
        stop.set()
        if program is not None and program.poll() is None:
            os.killpg(program.pid, signal.SIGTERM)

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, ending)
    try:
        host = stand_ins.copy_program(options.dist, options.core, os.path.join(folder, "program"))
        lines_files = {}
        for name, lines in (("feed", FEED_LINES), ("member", MEMBER_LINES)):
            lines_files[name] = os.path.join(folder, name + ".txt")
            with open(lines_files[name], "w", encoding="utf-8") as f:
                f.writelines(stand_ins.loopback_link(servers.port(kind), line) + "\n" for line, kind in lines)
        servers.start()
        panel = stand_ins.StandInPanel(os.path.join(folder, "tls"), "--email", EMAIL, "--password", PASSWORD,
                                       "--member-lines", lines_files["member"], "--feed-lines", lines_files["feed"],
                                       preexec_fn=ends_with_run)
        env = private_env(os.path.join(folder, "home"), panel)
        print(f"{TITLE}: demo account {EMAIL}, password {PASSWORD}", file=sys.stderr, flush=True)
        if not stop.is_set():
            program = subprocess.Popen([host, "-qwindowtitle", TITLE], env=env, cwd=folder,
                                       stdin=subprocess.DEVNULL, process_group=0, preexec_fn=ends_with_run)
            program.wait()
        if program is None:
            return 1
        return 128 - program.returncode if program.returncode < 0 else program.returncode  # as a shell reports it
    finally:
        if program is not None:
            stand_ins.end_group(program, grace=10.0)
        if panel is not None:
            panel.close()
        servers.close()
        shutil.rmtree(folder, ignore_errors=True)
        os.close(marker)


if __name__ == "__main__":
    sys.exit(main())
