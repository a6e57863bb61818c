"""The program with stand-ins for what this machine lacks (the proxy core, the account panel and the
line feed), and a virtual display to show it on; shared by the acceptance journeys (tests/e2e), the
try-out run (scripts/tryout.py) and the start-up benchmark (bench/startup)."""

import ctypes
import json
import os
import select
import shutil
import signal
import ssl
import subprocess
import sys
import time
import urllib.request
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))


def loopback_link(port, name):
    """A share link to a loopback port, named name (its place is recognised from the name). Nothing
    needs to listen there for the stand-in core."""
    return f"vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@127.0.0.1:{port}?type=ws#{quote(name)}"


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)  # loaded before any fork: the child only calls it


def ending_with_this_process():
    """A preexec_fn that makes the child end (SIGKILL) when this process ends, however it ends: Linux's
    parent-death signal. A child whose parent has already gone ends at once."""
    parent = os.getpid()

    def arrange():
        _libc.prctl(_PR_SET_PDEATHSIG, int(signal.SIGKILL))
        if os.getppid() != parent:
            os._exit(127)

    return arrange


def running_processes(group=None, session=None):
    """The ids of the processes that still run in a process group or a session. Zombies count as
    gone: an orphan that ended stays one until reaped, which a container's first process may never do."""
    field, wanted = (2, group) if group is not None else (3, session)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[field]) == wanted and fields[0] != b"Z":
            found.append(int(entry))
    return found


def end_group(process, grace):
    """Ends a process started as the leader of its own group, and what is left in that group (a core
    behind a crashed program): TERM, then after `grace` seconds KILL."""
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        if process.poll() is not None and not running_processes(group=process.pid):
            return
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and (process.poll() is None or running_processes(group=process.pid)):
            time.sleep(0.05)


def start_display(log_path, *options):
    """Starts Xvfb on a display it picks itself (a journey or benchmark beside another never meets
    it), with Xvfb's options added; returns (process, ":N") once it serves. RuntimeError when it
    does not come up within 15 s."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
         *options],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(log_path, "wb"),
        start_new_session=True)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                process.kill()
                raise RuntimeError("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                with open(log_path, encoding="utf-8", errors="replace") as log:
                    raise RuntimeError("Xvfb ended: " + log.read()[-2000:])
            number += chunk
    finally:
        os.close(read_end)
    return process, ":" + number.decode().strip()


def copy_program(dist, core, folder):
    """The program as delivered, in folder: the host, data/libapp.so, and the stand-in core as
    core/xray. Returns the host's path."""
    os.makedirs(os.path.join(folder, "data"))
    os.makedirs(os.path.join(folder, "core"))
    shutil.copy2(os.path.join(dist, "dorvika"), folder)
    shutil.copy2(os.path.join(dist, "data", "libapp.so"), os.path.join(folder, "data"))
    shutil.copy2(core, os.path.join(folder, "core", "xray"))
    return os.path.join(folder, "dorvika")


class StandInPanel:
    """stand_in_panel.py running on 127.0.0.1, its certificates in folder. env holds what points the
    program at it; options are the panel's command-line options (see its --help); preexec_fn runs in
    the panel's process before it starts."""

    def __init__(self, folder, *options, preexec_fn=None):
        self._process = subprocess.Popen([sys.executable, os.path.join(HERE, "stand_in_panel.py"), "--dir", folder,
                                          *options], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                                         preexec_fn=preexec_fn)
        line = self._process.stdout.readline()
        if not line:
            self._process.wait(timeout=10)
            raise RuntimeError(f"the stand-in panel ended with {self._process.returncode} before it served")
        self.info = json.loads(line)
        self.env = {"DORVIKA_PANEL_URL": self.info["panel"], "DORVIKA_PANEL_CA": self.info["ca"],
                    "DORVIKA_FEED": self.info["feed"]}

    @property
    def pid(self):
        return self._process.pid

    def control(self, change):
        """Changes the run: {"signInExpired": true}, or the demo account's fields."""
        tls = ssl.create_default_context(cafile=self.info["ca"])
        request = urllib.request.Request(self.info["control"], data=json.dumps(change).encode())
        with urllib.request.urlopen(request, context=tls, timeout=10) as answer:
            answer.read()

    def close(self):
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGTERM)
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._process.stdout.close()
