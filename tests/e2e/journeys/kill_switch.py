"""The kill switch as a user meets it, with the program, its helper and the stand-in core (opening its
real TUN device) inside a network namespace of the journey's own, joined by a veth pair to a second one
that plays the outside world on TEST-NET addresses: switched on in the settings, a connect blocks the
outside; the core dies for good and the outside stays blocked, the home screen says so; "解除" lets it
through again; a connect and a disconnect by hand do the same. Needs root (it skips otherwise)."""

import os
import re
import shutil
import subprocess
import sys

from e2e import BUTTON, LABEL, StepFailed, loopback_link

SWITCH = "check box"
CONNECTED = re.compile(r"^已受保护 · ")
NOTICE = "断网保护还在挡着流量"
HERE = os.path.dirname(os.path.abspath(__file__))
NET_PROBE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "support", "net_probe.py")
GUARD = "dorvika-guard"


def ip(*args):
    subprocess.run(["ip", *args], check=True, timeout=30, capture_output=True)


class World:
    """The client namespace the program runs in and the world it tries to reach (198.51.100.2, with
    HTTP and DNS), for as long as the journey runs."""

    def __init__(self):
        tag = str(os.getpid())
        self.client, self.world = f"bve-{tag}", f"bvew-{tag}"
        self._server = None
        ip("netns", "add", self.client)
        ip("netns", "add", self.world)
        client = ["netns", "exec", self.client, "ip"]
        world = ["netns", "exec", self.world, "ip"]
        ip(*client, "link", "add", "bvc", "type", "veth", "peer", "name", "bvw", "netns", self.world)
        for command in (["link", "set", "lo", "up"], ["link", "set", "bvc", "up"],
                        ["addr", "add", "192.0.2.1/24", "dev", "bvc"],
                        ["route", "add", "198.51.100.0/24", "via", "192.0.2.2"]):
            ip(*client, *command)
        for command in (["link", "set", "lo", "up"], ["link", "set", "bvw", "up"],
                        ["addr", "add", "192.0.2.2/24", "dev", "bvw"], ["addr", "add", "198.51.100.2/24", "dev", "bvw"]):
            ip(*world, *command)
        self._server = subprocess.Popen(["ip", "netns", "exec", self.world, sys.executable, NET_PROBE, "serve"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self._server.stdout.readline() != "ready\n":
            raise StepFailed("the world's servers did not start")

    def reaches(self):
        """Whether an HTTP request, a DNS query and an echo from the client reach the world: each
        "reached" or "blocked: why"."""
        result = subprocess.run(["ip", "netns", "exec", self.client, sys.executable, NET_PROBE, "http:198.51.100.2",
                                 "dns:198.51.100.2", "icmp:198.51.100.2"], capture_output=True, text=True, timeout=60)
        return result.stdout.split("\n")[:3]

    def expect(self, reached, when):
        results = self.reaches()
        if any((r == "reached") != reached for r in results):
            raise StepFailed(f"{when}: the outside {'should' if reached else 'should not'} be reached: {results}")

    def ruleset(self):
        return subprocess.run(["nft", "list", "ruleset"], capture_output=True, text=True, timeout=30).stdout

    def close(self):
        if self._server is not None:
            self._server.stdin.close()
            self._server.wait(timeout=10)
        for name in (self.client, self.world):
            subprocess.run(["ip", "netns", "del", name], timeout=30, capture_output=True)


def possible():
    """Why the journey cannot run here, or None."""
    if os.geteuid() != 0:
        return "the kill switch's journey needs root"
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return "this machine does not permit network namespaces"
    return None


def run(s):
    why = possible()
    if why:
        print(f"skipped: {why}")
        return
    # The helper beside the program, as a package installs it.
    if not s.installed:
        shutil.copy2(os.path.join(s._dist, GUARD), os.path.join(s.program_dir, GUARD))
    before = subprocess.run(["nft", "list", "ruleset"], capture_output=True, text=True, timeout=30).stdout
    world = World()
    try:
        journey(s, world)
    finally:
        world.close()
    after = subprocess.run(["nft", "list", "ruleset"], capture_output=True, text=True, timeout=30).stdout
    if after != before:
        raise StepFailed("the machine's own ruleset changed")


def journey(s, world):
    inside = ["ip", "netns", "exec", world.client]
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")])
    world.expect(True, "before anything")

    # Switched on in the settings; "允许局域网" comes with it.
    app = s.start(env={"STANDIN_TUN": "1"}, wrap=inside)
    app.press("智能分流")
    app.wait_gone("允许局域网", SWITCH, timeout=5)
    app.press("断网保护", SWITCH)
    app.wait_until(lambda: app.wait_for("断网保护", SWITCH).checked, "the kill switch on")
    app.wait_for("允许局域网", SWITCH)
    app.shot("settings-kill-switch")
    app.press("返回")

    # Connected: only the tunnel gets out; the lock shows. Disconnected by hand: everything again.
    app.press("一键连接")
    app.wait_for(CONNECTED, LABEL, timeout=30)
    app.wait_for("断网保护中", LABEL)
    world.expect(False, "connected")
    app.shot("connected-blocking")
    app.press("断开连接")
    app.wait_for("未受保护", LABEL)
    app.wait_until(lambda: app.find("断网保护中", LABEL) is None, "the lock gone")
    world.expect(True, "disconnected")
    app.stop()

    # A core that dies for good (it dies again right after its restart): the outside stays blocked,
    # the home screen says so, "解除" lets it through.
    app = s.start(env={"STANDIN_TUN": "1", "STANDIN_DIE_AFTER": "1500"}, wrap=inside)
    app.press("一键连接")
    app.wait_for(NOTICE, LABEL, timeout=40)
    app.wait_for(re.compile(r"^连接失败："), LABEL)
    world.expect(False, "after the core died for good")
    app.shot("core-died-blocking")
    app.press("解除")
    app.wait_gone(NOTICE, LABEL)
    world.expect(True, "after 解除")
    app.stop()
