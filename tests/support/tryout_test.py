"""The try-out run (scripts/tryout.py) killed: its window and stand-in panel end with it, and the next
try-out removes the folder it left, and nothing else.

    tryout_test.py --dist BUILD/src/host --core BUILD/tests/support/stand_in_core"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import stand_ins  # noqa: E402

TRYOUT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "tryout.py")
OPTIONS = None


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def executable(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


class Run:
    """One try-out in a session of its own, with tmp as its temporary folder; what it says is kept in log."""

    seen = set()  # the folders of the runs started so far

    def __init__(self, test, tmp, log):
        env = {**os.environ, "TMPDIR": tmp, "QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}
        self.log = log
        with open(log, "wb") as output:
            self.process = subprocess.Popen([sys.executable, TRYOUT, "--dist", OPTIONS.dist, "--core", OPTIONS.core],
                                            env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                            start_new_session=True)
        test.addCleanup(self.kill_what_is_left)  # after a failure: nothing of the test runs on
        # Said once the panel serves, just before the window's program starts.
        wait_until(lambda: "demo account" in self.said() or self.process.poll() is not None, 60)
        if "demo account" not in self.said():
            raise AssertionError(f"the try-out did not start: {self.said()}")
        folders = [os.path.join(tmp, name) for name in os.listdir(tmp)
                   if os.path.isdir(os.path.join(tmp, name, "program"))]
        self.folder = next(folder for folder in folders if folder not in Run.seen)
        Run.seen.add(self.folder)
        host = os.path.join(self.folder, "program", "dorvika")
        if not wait_until(lambda: any(executable(pid) == host for pid in self.processes()), 30):
            raise AssertionError(f"the try-out's window did not start: {self.said()}")

    def said(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def processes(self):
        return stand_ins.running_processes(session=self.process.pid)

    def kill_what_is_left(self):
        for pid in [self.process.pid, *self.processes()]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


class KilledTryout(unittest.TestCase):
    def test_a_killed_run_leaves_no_process_and_the_next_run_removes_its_folder(self):
        tmp, logs = tempfile.mkdtemp(), tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp, ignore_errors=True)
        self.addCleanup(shutil.rmtree, logs, ignore_errors=True)
        # Things of the same name that no try-out made.
        os.mkdir(os.path.join(tmp, "brassvane-try-mine"))
        with open(os.path.join(tmp, "brassvane-try-mine", "notes.txt"), "w") as f:
            f.write("mine")
        with open(os.path.join(tmp, "brassvane-try-file"), "w") as f:
            f.write("mine")
        others = {"brassvane-try-mine", "brassvane-try-file"}

        killed = Run(self, tmp, os.path.join(logs, "killed"))
        self.assertGreaterEqual(len(killed.processes()), 3)  # the run, the panel, the window
        os.kill(killed.process.pid, signal.SIGKILL)
        killed.process.wait()
        self.assertTrue(wait_until(lambda: not killed.processes(), 10), f"left running: {killed.processes()}")
        self.assertTrue(os.path.exists(os.path.join(killed.folder, "tls", "server.key")))

        following = Run(self, tmp, os.path.join(logs, "following"))
        self.assertFalse(os.path.exists(killed.folder))
        # A try-out that still runs keeps its folder.
        beside = Run(self, tmp, os.path.join(logs, "beside"))
        self.assertTrue(os.path.isdir(following.folder))
        self.assertEqual(set(os.listdir(tmp)), others | {os.path.basename(following.folder),
                                                         os.path.basename(beside.folder)})

        for run in (following, beside):
            run.end()
            self.assertFalse(run.processes())
        self.assertEqual(set(os.listdir(tmp)), others)
        with open(os.path.join(tmp, "brassvane-try-mine", "notes.txt")) as f:
            self.assertEqual(f.read(), "mine")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--core", required=True)
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
