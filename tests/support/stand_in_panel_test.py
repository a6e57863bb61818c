#!/usr/bin/python3
"""The stand-in panel as the real client meets it: dorvika-cli signs in, reads the membership, downloads
the member's lines and the feed, over TLS that only this run's authority vouches for.

    stand_in_panel_test.py --cli DORVIKA_CLI"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import stand_ins
USER_ID = "0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00"
MEMBER_LINK = f"vless://{USER_ID}@127.0.0.1:20001?type=ws#%E4%B8%9C%E4%BA%AC%20%E4%BC%9A%E5%91%98"
FEED_LINK = f"vless://{USER_ID}@127.0.0.1:20002?type=ws#Feed-Osaka"
CLI = None


class StandInPanel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="stand-in-panel-test-")
        for name, link in (("member.txt", MEMBER_LINK), ("feed.txt", FEED_LINK)):
            with open(os.path.join(cls.root, name), "w") as f:
                f.write(link + "\n")
        cls.panel = stand_ins.StandInPanel(
            os.path.join(cls.root, "tls"), "--email", "demo@example.test", "--password", "demo-password",
            "--plan", "季度会员", "--expires-at", "1798761600", "--used", "1500", "--total", "100000",
            "--member-lines", os.path.join(cls.root, "member.txt"), "--feed-lines", os.path.join(cls.root, "feed.txt"))

    @classmethod
    def tearDownClass(cls):
        cls.panel.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.root)
        self.panel.control({"signInExpired": False})

    def cli(self, *args, stdin="", trust=True):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DORVIKA_", "XDG_"))}
        env.update(self.panel.env, XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        if not trust:
            del env["DORVIKA_PANEL_CA"]
        result = subprocess.run([CLI, "--data-dir", os.path.join(self.home, "data"), *args], input=stdin, env=env,
                                capture_output=True, text=True, timeout=60)
        message = result.stderr.strip().split("\n")[-1] if result.stderr.strip() else ""
        return result.returncode, result.stdout.strip(), message

    def links(self):
        code, out, _ = self.cli("lines")
        self.assertEqual(code, 0)
        return [json.loads(line)["link"] for line in out.splitlines()]

    def test_sign_in_answers(self):
        cases = [
            ("wrong password", "demo@example.test", "nope", True, (4, "邮箱或密码错误")),
            ("unknown e-mail", "who@example.test", "demo-password", True, (4, "邮箱或密码错误")),
            ("untrusted without the run's authority", "demo@example.test", "demo-password", False,
             (4, "连接不安全，已停止：服务器的证书不可信"
                 "（The issuer certificate of a locally looked up certificate could not be found）")),
            ("the demo account", " Demo@Example.test ", "demo-password", True, (0, "")),
        ]
        for what, email, password, trust, expected in cases:
            with self.subTest(what):
                code, _, message = self.cli("login", email, stdin=password + "\n", trust=trust)
                self.assertEqual((code, message if code else ""), expected)

    def test_member_sees_membership_and_subscription_until_the_sign_in_expires(self):
        self.assertEqual(self.cli("refresh")[:2], (0, "true"))
        self.assertEqual(self.links(), [FEED_LINK])  # signed out: the feed, through its pinned certificate

        self.assertEqual(self.cli("login", "demo@example.test", stdin="demo-password\n")[0], 0)
        code, out, _ = self.cli("account")
        self.assertEqual(code, 0)
        membership = json.loads(out)
        self.assertEqual((membership["planName"], membership["usedBytes"], membership["totalBytes"]),
                         ("季度会员", 1500, 100000))
        expected_end = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(1798761600))
        self.assertEqual(membership["expiresAt"], expected_end)
        self.assertEqual(self.links(), [MEMBER_LINK])

        self.panel.control({"signInExpired": True, "plan": "不会被看到"})
        self.assertEqual(self.cli("account"), (4, "", "登录已过期，请重新登录"))
        code, out, _ = self.cli("account")
        self.assertEqual((code, out), (0, "null"))  # signed out by the expired answer

    def test_registration(self):
        cases = [
            ("new account gets the trial", "fresh@example.test", "long-enough", (0, "")),
            ("taken e-mail", "demo@example.test", "long-enough", (4, "该邮箱已被注册")),
            ("short password", "other@example.test", "short", (4, "密码至少需要 8 位")),
        ]
        for what, email, password, expected in cases:
            with self.subTest(what):
                code, _, message = self.cli("register", email, stdin=password + "\n")
                self.assertEqual((code, message if code else ""), expected)
        membership = json.loads(self.cli("account")[1])
        self.assertEqual((membership["planName"], membership["usedBytes"]), ("免费试用", 0))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    options, rest = parser.parse_known_args()
    CLI = options.cli
    unittest.main(argv=[sys.argv[0], *rest])
