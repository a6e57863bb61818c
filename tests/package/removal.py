"""The installed package purged while its program runs connected (run by check_package.py through
tests/e2e/run.py --installed): the removal ends the program through its own way out, which stops the
core; the user's data stays; a kill-switch table left behind goes (the purge runs in a network
namespace of its own, where such a table is made first, so the machine's ruleset is never touched)."""

import os
import re
import subprocess

from e2e import BUTTON, LABEL, StepFailed, loopback_link

PURGE = ("unshare --net sh -ec 'nft add table inet brassvane; "
         "DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 dorvika; "
         "echo ---; nft list tables'")


def run(s):
    if not s.installed:
        raise StepFailed("this journey needs the installed program (--installed)")
    s.prepare_book(onboarded=True, links=[loopback_link(20001, "Tokyo")])
    app = s.start()
    app.press("一键连接")
    app.wait_for(re.compile(r"^已受保护"), LABEL, timeout=20)
    running = s.core()
    if running is None:
        raise StepFailed("no core runs while connected")

    purged = subprocess.run(["sh", "-c", PURGE], capture_output=True, text=True, timeout=300)
    if purged.returncode != 0:
        raise StepFailed(f"the purge ended with {purged.returncode}:\n{purged.stdout}{purged.stderr}")
    if "brassvane" in purged.stdout.rsplit("---\n", 1)[-1]:
        raise StepFailed(f"the kill switch's table outlived the purge:\n{purged.stdout}")
    s.expect_clean_end(app, running[0], "the purge")
    if not os.path.isfile(os.path.join(s.data_dir, "lines.json")):
        raise StepFailed("the user's lines went with the package")
    app.stop()
