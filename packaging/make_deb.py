#!/usr/bin/python3
"""Makes the Debian package from a built tree: make_deb.py --build DIR --source DIR --version V --qtpaths FILE
[--homepage URL] [--out DIR]. Installs the build into a staging folder with the prefix /usr, adds the
copyright file, the changelog, lintian's overrides and the maintainer scripts, computes the dependencies
(the binaries' libraries through dpkg-shlibdeps, and the QML modules the screens import, which no library
reveals) and writes dorvika_<version>_<architecture>.deb. Prints the package's path."""

import argparse
import email.utils
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "dorvika"
MAINTAINER = "Dorvika <packages@dorvika.invalid>"
# Run by the program itself, not linked: the helper's nft and setcap, pkexec for the helper, the opener of
# web pages; the Chinese font the window is drawn in.
RUN_DEPENDS = ["nftables", "libcap2-bin", "pkexec"]
RECOMMENDS = ["fonts-noto-cjk", "xdg-utils"]
# Modules imported by QML built into Qt's own libraries, which no file under the QML folder shows: the file
# chooser drawn by Qt Quick (where the desktop has no dialog of its own) lists folders with this one.
HIDDEN_IMPORTS = {"QtQuick.Dialogs": ["Qt.labs.folderlistmodel"]}
DESCRIPTION = """\
desktop VPN client with one-button connect and smart routing
 Brassvane carries the whole computer's traffic through a proxy line. It runs
 the Xray core with a TUN device and around it offers one-button connect and
 pause, automatic choice of the fastest line, smart routing, line import from
 share links and subscriptions, a kill switch, an account panel and a world
 map, in one narrow Chinese-language window. dorvika-cli does the same
 without a window.
 .
 Xray is not part of this package: put it into /usr/lib/dorvika/core/."""


class Failed(Exception):
    pass


def run(*command, cwd=None, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failed(f"{' '.join(command)} ended with {result.returncode}:\n{result.stderr}{result.stdout}")
    return result.stdout


# --- the QML modules -------------------------------------------------------------------------------

IMPORT = re.compile(r"^\s*import\s+([A-Za-z_][\w.]*)", re.MULTILINE)
QMLDIR_IMPORT = re.compile(r"^\s*(?:import|depends)\s+([A-Za-z_][\w.]*)", re.MULTILINE)


def own_modules(source):
    """The URIs of the QML modules the build makes itself (compiled into the program)."""
    uris = set()
    for folder, _, files in os.walk(os.path.join(source, "src")):
        if "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                uris.update(re.findall(r"\bURI\s+([\w.]+)", f.read()))
    return uris


def imports_in(folder, recursive):
    """{module: first file that imports it} over the .qml files in folder."""
    found = {}
    for path, _, files in os.walk(folder) if recursive else [(folder, None, os.listdir(folder))]:
        for name in sorted(files):
            if name.endswith(".qml"):
                file = os.path.join(path, name)
                with open(file, encoding="utf-8") as f:
                    for module in IMPORT.findall(f.read()):
                        found.setdefault(module, file)
    return found


def qml_packages(source, qml_dir):
    """The packages of the QML modules the screens import, with the modules those import in turn. A
    module that no installed package provides is an error: the window would never open without it."""
    ours = own_modules(source)
    wanted = {m: os.path.relpath(f, source) for m, f in imports_in(os.path.join(source, "src"), True).items()
              if m not in ours}
    direct = set(wanted)
    seen, packages = set(), set()
    while wanted:
        module, importer = wanted.popitem()
        if module in seen:
            continue
        seen.add(module)
        folder = os.path.join(qml_dir, *module.split("."))
        qmldir = os.path.join(folder, "qmldir")
        if not os.path.isfile(qmldir):
            if module not in direct:
                continue  # a module Qt's own libraries hold (QtQml.Models), which dpkg-shlibdeps covers
            raise Failed(f"the QML module {module} (imported by {importer}) is not installed: no {qmldir}")
        result = subprocess.run(["dpkg-query", "--search", qmldir], capture_output=True, text=True)
        if result.returncode != 0:
            raise Failed(f"no package provides the QML module {module} (imported by {importer}): {qmldir}")
        packages.add(result.stdout.split(":")[0].strip())
        for needed in HIDDEN_IMPORTS.get(module, []):
            wanted.setdefault(needed, qmldir)
        with open(qmldir, encoding="utf-8") as f:
            for needed in QMLDIR_IMPORT.findall(f.read()):
                wanted.setdefault(needed, qmldir)
        for needed, file in imports_in(folder, False).items():
            wanted.setdefault(needed, file)
    return sorted(packages)


def elves(stage):
    """The ELF files in the package."""
    found = []
    for path, _, files in os.walk(stage):
        for name in files:
            file = os.path.join(path, name)
            if not os.path.islink(file):
                with open(file, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        found.append(file)
    return sorted(found)


def strip(stage):
    """As Debian's packaging strips: no symbols beyond those needed, no compiler notes."""
    for elf in elves(stage):
        run("strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", elf)


def library_depends(stage):
    """dpkg-shlibdeps' dependencies of every ELF file in the package."""
    with tempfile.TemporaryDirectory() as work:
        # dpkg-shlibdeps reads the source package's control file, which a package made this way has not.
        os.mkdir(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as f:
            f.write(f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n")
        out = run("dpkg-shlibdeps", "-O", *(f"-e{elf}" for elf in elves(stage)), cwd=work)
    line = next(l for l in out.splitlines() if l.startswith("shlibs:Depends="))
    return [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]


# --- the documents ---------------------------------------------------------------------------------

# What the package holds besides the program's own files, with the licence text each came with
# (assets/licenses). A licence Debian keeps in /usr/share/common-licenses is named, not copied.
COMPONENTS = [
    {"files": "MaterialIcons-Regular.ttf", "license": "Apache-2.0", "text": "material-icons.txt",
     "comment": "Material Icons, bundled into usr/lib/dorvika/data/libapp.so from fonts-material-design-icons-iconfont."},
    {"files": "nlohmann/*", "license": "Expat", "text": "nlohmann-json.txt",
     "comment": "nlohmann/json, compiled into the program."},
    {"files": "src/map/land_shapes_data.cpp", "copyright": "none", "license": "public-domain",
     "comment": "World map outlines from Natural Earth (https://www.naturalearthdata.com)."},
    {"files": "assets/flags/*", "copyright": "none", "license": "public-domain",
     "comment": "Flag images drawn from the national flags' public-domain designs."},
]
COMMON_LICENSES = {"Apache-2.0", "GPL-3", "LGPL-3", "MPL-2.0", "CC0-1.0"}
OWN_LICENSE = """\
 Brassvane is made by Dorvika, which keeps all rights to it. The licences of
 the open-source parts it holds follow; the program shows these and those of
 the proxy core and its data files on its licences page."""
PUBLIC_DOMAIN = """\
 The work is in the public domain: it may be used for any purpose without
 asking and without attribution."""


def paragraph(text):
    """text as the indented lines of a control field, a blank line as " ."."""
    return "\n".join(" " + line.rstrip() if line.strip() else " ." for line in text.strip("\n").splitlines())


def copyright_file(source, year):
    stanzas = [f"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
               f"Upstream-Name: Brassvane\nUpstream-Contact: {MAINTAINER}\n"
               f"Comment: The proxy core (Xray) and its data files are not part of this package.",
               f"Files: *\nCopyright: {year} Dorvika\nLicense: proprietary"]
    licenses = {"proprietary": OWN_LICENSE, "public-domain": PUBLIC_DOMAIN}
    for part in COMPONENTS:
        copyright = part.get("copyright")
        if "text" in part:
            with open(os.path.join(source, "assets", "licenses", part["text"]), encoding="utf-8") as f:
                text = f.read()
            first, _, rest = text.partition("\n")
            if first.startswith("Copyright: "):
                copyright, text = first.removeprefix("Copyright: "), rest
            if part["license"] in COMMON_LICENSES:
                text = (f"On Debian systems the full text of the {part['license']} licence is in\n"
                        f"/usr/share/common-licenses/{part['license']}.")
            licenses.setdefault(part["license"], paragraph(text))
        stanzas.append(f"Files: {part['files']}\nCopyright: {copyright}\nLicense: {part['license']}\n"
                       f"Comment: {part['comment']}")
    stanzas += [f"License: {name}\n{text}" for name, text in licenses.items()]
    return "\n\n".join(stanzas) + "\n"


def changelog(version, when):
    text = (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n  * Brassvane {version}.\n\n"
            f" -- {MAINTAINER}  {email.utils.formatdate(when)}\n")
    return gzip.compress(text.encode(), compresslevel=9, mtime=when)


# --- the package -----------------------------------------------------------------------------------

def normalise(stage):
    """root:root is set by dpkg-deb; here the modes: folders and programs 0755, everything else 0644."""
    for path, folders, files in os.walk(stage):
        for name in folders:
            os.chmod(os.path.join(path, name), 0o755)
        for name in files:
            file = os.path.join(path, name)
            if not os.path.islink(file):
                os.chmod(file, 0o755 if os.stat(file).st_mode & 0o111 else 0o644)


def make(args):
    when = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    out_dir = os.path.abspath(args.out or args.build)
    stage = os.path.join(args.build, "deb", "root")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    run("cmake", "--install", args.build, "--prefix", "/usr", env={**os.environ, "DESTDIR": stage})
    strip(stage)

    doc = os.path.join(stage, "usr", "share", "doc", PACKAGE)
    os.makedirs(doc, exist_ok=True)
    with open(os.path.join(doc, "copyright"), "w", encoding="utf-8") as f:
        f.write(copyright_file(args.source, time.gmtime(when).tm_year))
    with open(os.path.join(doc, "changelog.gz"), "wb") as f:
        f.write(changelog(args.version, when))
    overrides = os.path.join(stage, "usr", "share", "lintian", "overrides")
    os.makedirs(overrides)
    shutil.copy(os.path.join(HERE, "lintian-overrides"), os.path.join(overrides, PACKAGE))

    control_dir = os.path.join(stage, "DEBIAN")
    os.mkdir(control_dir)
    for script in ("prerm", "postrm"):
        shutil.copy(os.path.join(HERE, script), control_dir)
    normalise(stage)

    depends = library_depends(stage) + qml_packages(args.source, run(args.qtpaths, "--query", "QT_INSTALL_QML").strip()) + RUN_DEPENDS
    size = int(run("du", "-sk", "--exclude=DEBIAN", stage).split()[0])
    arch = run("dpkg", "--print-architecture").strip()
    fields = [("Package", PACKAGE), ("Version", args.version), ("Architecture", arch),
              ("Maintainer", MAINTAINER), ("Installed-Size", str(size)),
              ("Depends", ", ".join(dict.fromkeys(depends))), ("Recommends", ", ".join(RECOMMENDS)),
              ("Section", "net"), ("Priority", "optional")]
    if args.homepage:
        fields.append(("Homepage", args.homepage))
    fields.append(("Description", DESCRIPTION))
    with open(os.path.join(control_dir, "control"), "w", encoding="utf-8") as f:
        f.writelines(f"{name}: {value}\n" for name, value in fields)

    sums = []
    for path, _, files in os.walk(stage):
        if path.startswith(control_dir):
            continue
        for name in sorted(files):
            file = os.path.join(path, name)
            if not os.path.islink(file):
                with open(file, "rb") as f:
                    sums.append(f"{hashlib.md5(f.read()).hexdigest()}  {os.path.relpath(file, stage)}\n")
    with open(os.path.join(control_dir, "md5sums"), "w", encoding="utf-8") as f:
        f.writelines(sorted(sums, key=lambda line: line[34:]))
    normalise(control_dir)
    for name in ("control", "md5sums"):
        os.chmod(os.path.join(control_dir, name), 0o644)

    deb = os.path.join(out_dir, f"{PACKAGE}_{args.version}_{arch}.deb")
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", stage, deb,
        env={**os.environ, "SOURCE_DATE_EPOCH": str(when)})
    return deb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the built tree")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--version", required=True)
    parser.add_argument("--qtpaths", required=True, help="Qt's qtpaths, which knows the folder of QML modules")
    parser.add_argument("--homepage", default="")
    parser.add_argument("--out", help="where the package goes (default: the built tree)")
    args = parser.parse_args()
    try:
        print(make(args))
    except Failed as error:
        print(f"make_deb: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
