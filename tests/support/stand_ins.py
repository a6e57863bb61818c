"""The program with stand-ins for what this machine lacks (the proxy core, the account panel and the
line feed), shared by the acceptance journeys (tests/e2e) and the try-out run (scripts/tryout.py)."""

import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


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
    program at it; options are the panel's command-line options (see its --help)."""

    def __init__(self, folder, *options):
        self._process = subprocess.Popen([sys.executable, os.path.join(HERE, "stand_in_panel.py"), "--dir", folder,
                                          *options], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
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
