#!/usr/bin/python3
"""The Debian package of a built tree: check_package.py BUILD.

Makes the package from BUILD (cmake --build BUILD --target deb) and checks it as a distribution would:
lintian (no error, no warning), appstreamcli validate, desktop-file-validate, man --warnings and the
layout. As root it then installs it with apt-get, runs the first-run and home journeys against
/usr/bin/dorvika with the stand-in core copied into /usr/lib/dorvika/core/, purges it while the
program runs connected (tests/package/removal.py), and checks that no file of it is left and no process
of it runs. A machine that has the package installed already is left alone: the check says so and fails.
Ends with the line "N passed, N failed"."""

import contextlib
import fcntl
import glob
import gzip
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "packaging"))
import make_deb  # noqa: E402

PROGRAM_DIR = "/usr/lib/dorvika"
LOCK = "/run/lock/dorvika-package-test.lock"  # one install at a time on a machine

# What the package must hold: path, and "file", "program", "folder" or the target of a link.
LAYOUT = [
    ("usr/lib/dorvika/dorvika", "program"),
    ("usr/lib/dorvika/dorvika-cli", "program"),
    ("usr/lib/dorvika/dorvika-guard", "program"),
    ("usr/lib/dorvika/data/libapp.so", "file"),
    ("usr/lib/dorvika/core", "folder"),
    ("usr/bin/dorvika", "../lib/dorvika/dorvika"),
    ("usr/bin/dorvika-cli", "../lib/dorvika/dorvika-cli"),
    ("usr/share/applications/dorvika.desktop", "file"),
    ("usr/share/icons/hicolor/scalable/apps/dorvika.svg", "file"),
    ("usr/share/icons/hicolor/48x48/apps/dorvika.png", "file"),
    ("usr/share/icons/hicolor/256x256/apps/dorvika.png", "file"),
    ("usr/share/polkit-1/actions/com.dorvika.brassvane.policy", "file"),
    ("usr/share/metainfo/com.dorvika.brassvane.metainfo.xml", "file"),
    ("usr/share/man/man1/dorvika.1.gz", "file"),
    ("usr/share/man/man1/dorvika-cli.1.gz", "file"),
    ("usr/share/doc/dorvika/copyright", "file"),
    ("usr/share/doc/dorvika/changelog.gz", "file"),
    ("usr/share/doc/dorvika/README.md", "file"),
]


class Failed(Exception):
    pass


def run(*command, check=True, **options):
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if check and result.returncode != 0:
        raise Failed(f"{' '.join(command)} ended with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def __call__(self, name, check, *args):
        started = time.monotonic()
        try:
            check(*args)
        except Exception as error:  # every check reports, whatever it raised
            self.failed += 1
            detail = str(error) if isinstance(error, Failed) else traceback.format_exc()
            print(f"FAILED {name}: {detail}", flush=True)
            return False
        self.passed += 1
        print(f"passed {name} ({time.monotonic() - started:.0f} s)", flush=True)
        return True


# --- the package as a file -------------------------------------------------------------------------

def make_package(build):
    run("cmake", "--build", build, "--target", "deb")
    packages = sorted(glob.glob(os.path.join(build, "dorvika_*.deb")), key=os.path.getmtime)
    if not packages:
        raise Failed("no dorvika_*.deb in the build tree")
    return packages[-1]


def lintian(deb):
    result = run("lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb, check=False)
    print(result.stdout + result.stderr, end="", flush=True)
    if result.returncode != 0:
        raise Failed("lintian reports errors or warnings (above)")


def layout(deb, root):
    listing = {}
    for line in run("dpkg-deb", "--contents", deb).stdout.splitlines():
        fields = line.split(None, 5)
        listing[os.path.normpath(fields[5].split(" -> ")[0])] = fields
    wrong = []
    for path, kind in LAYOUT:
        fields = listing.get("./" + path) or listing.get(path)
        if fields is None:
            wrong.append(f"{path}: missing")
            continue
        mode, owner = fields[0], fields[1]
        if owner != "root/root":
            wrong.append(f"{path}: owned by {owner}")
        full = os.path.join(root, path)
        if kind == "program" and mode != "-rwxr-xr-x":
            wrong.append(f"{path}: mode {mode}")
        elif kind == "folder" and (mode != "drwxr-xr-x" or os.listdir(full)):
            wrong.append(f"{path}: {mode}, holding {os.listdir(full)}")
        elif kind not in ("file", "program", "folder") and os.readlink(full) != kind:
            wrong.append(f"{path}: links to {os.readlink(full)}")
    with open(os.path.join(root, "usr/share/doc/dorvika/copyright"), encoding="utf-8") as f:
        if not f.readline().startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
            wrong.append("copyright: not in the machine-readable format")
    if wrong:
        raise Failed("\n".join(wrong))


def metainfo(root):
    run("appstreamcli", "validate", "--no-net",
        os.path.join(root, "usr/share/metainfo/com.dorvika.brassvane.metainfo.xml"))


def desktop_entry(root):
    result = run("desktop-file-validate", os.path.join(root, "usr/share/applications/dorvika.desktop"))
    if result.stdout.strip():
        raise Failed(result.stdout)


def man_pages(root):
    said = []
    # dorvika-cli's page names every command that its --help lists.
    help_text = run(os.path.join(root, "usr/lib/dorvika/dorvika-cli"), "--help").stdout
    with gzip.open(os.path.join(root, "usr/share/man/man1/dorvika-cli.1.gz"), "rt", encoding="utf-8") as f:
        page = f.read()
    for command in re.findall(r"^  ([a-z]+)\b", help_text, re.MULTILINE):
        if f"\\fB{command}\\fR" not in page:
            said.append(f"dorvika-cli.1 does not name the command {command}")
    for page in sorted(glob.glob(os.path.join(root, "usr/share/man/man1/*.gz"))):
        result = run("man", "--warnings", "-E", "UTF-8", "-l", page, env={**os.environ, "MANWIDTH": "80"})
        if result.stderr.strip():
            said.append(f"{os.path.basename(page)}:\n{result.stderr}")
    if said:
        raise Failed("\n".join(said))


def qml_import_without_package():
    """A screen that imports a QML module no installed package provides stops the package."""
    with tempfile.TemporaryDirectory() as source:
        os.makedirs(os.path.join(source, "src", "ui"))
        with open(os.path.join(source, "src", "ui", "Page.qml"), "w", encoding="utf-8") as f:
            f.write("import QtQuick\nimport QtQuick.NotInstalled.Anywhere\nItem {}\n")
        qml = run("/usr/lib/qt6/bin/qtpaths6", "--query", "QT_INSTALL_QML").stdout.strip()
        try:
            make_deb.qml_packages(source, qml)
        except make_deb.Failed as error:
            if "QtQuick.NotInstalled.Anywhere" not in str(error) or "src/ui/Page.qml" not in str(error):
                raise Failed(f"the refusal does not name the module and its file: {error}")
            return
        raise Failed("a module without a package was taken")


# --- the package installed -------------------------------------------------------------------------

def installed():
    result = run("dpkg-query", "-W", "-f", "${Status}", "dorvika", check=False)
    return result.returncode == 0 and result.stdout.endswith(" installed")


def our_processes():
    found = []
    for process in glob.glob("/proc/[0-9]*"):
        with contextlib.suppress(OSError):
            if os.readlink(process + "/exe").startswith(PROGRAM_DIR + "/"):
                found.append(int(os.path.basename(process)))
    return found


@contextlib.contextmanager
def machine_lock(timeout=1800):
    with open(LOCK, "w") as lock:
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise Failed(f"another package check held {LOCK} for {timeout} s") from None
                time.sleep(1)
        yield


def journey(name, build, shots):
    result = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tests/e2e/run.py"), name, "--theme", "light",
                             "--installed", "/usr/bin/dorvika", "--cli", "/usr/bin/dorvika-cli",
                             "--shots", os.path.join(shots, os.path.basename(name).removesuffix(".py"))],
                            timeout=300)
    if result.returncode != 0:
        raise Failed(f"the journey {name} failed (above)")


def install_journeys_purge(checks, deb, build):
    if installed():
        def refuse():
            raise Failed("dorvika is installed on this machine already; the check would remove it")
        checks("apt-get install", refuse)
        return
    env = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
    files = []

    def install():
        run("apt-get", "install", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300",
            os.path.abspath(deb), env=env)
        files.extend(run("dpkg-query", "-L", "dorvika").stdout.split())
        core = os.path.join(PROGRAM_DIR, "core", "xray")
        shutil.copy(os.path.join(build, "tests/support/stand_in_core"), core)
        os.chmod(core, 0o755)

    def gone():
        left = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
        left += [f for f in (PROGRAM_DIR, "/usr/share/doc/dorvika") if os.path.lexists(f)]
        if left:
            raise Failed(f"left after the purge: {left}")
        if our_processes():
            raise Failed(f"still running after the purge: {our_processes()}")

    shots = os.path.join(build, "package-screenshots")
    try:
        if not checks("apt-get install", install):
            return
        checks("first-run journey, installed", journey, "first_run", build, shots)
        checks("home journey, installed", journey, "home", build, shots)
        if checks("purge while connected", journey, os.path.join(HERE, "removal.py"), build, shots):
            checks("nothing left after the purge", gone)
    finally:
        if installed():  # a failed step leaves the machine as it was all the same
            run("apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "dorvika", env=env, check=False)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 64
    build = os.path.abspath(sys.argv[1])
    checks = Checks()
    deb = []
    checks("make the package", lambda: deb.append(make_package(build)))
    checks("a QML import without a package", qml_import_without_package)
    if deb:
        deb = deb[0]
        size = os.path.getsize(deb)
        depends = run("dpkg-deb", "--field", deb, "Depends").stdout.strip()
        print(f"{os.path.basename(deb)}: {size / 1e6:.1f} MB\nDepends: {depends}", flush=True)
        with tempfile.TemporaryDirectory() as root:
            run("dpkg-deb", "--extract", deb, root)
            checks("lintian", lintian, deb)
            checks("layout", layout, deb, root)
            checks("appstreamcli validate", metainfo, root)
            checks("desktop-file-validate", desktop_entry, root)
            checks("man --warnings", man_pages, root)
        if os.geteuid() == 0:
            with machine_lock():
                install_journeys_purge(checks, deb, build)
        else:
            print("skipped the install, journeys and purge: they need root", flush=True)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
