#!/usr/bin/env python3
"""Start-up, idle memory and idle CPU of dorvika beside a bare Qt Quick window of the same size.

On a private Xvfb display, with fresh data folders for every run, it starts in turn, interleaved:
  bare       the bare window (bench/startup/bare_window: one Window, one Rectangle), the yardstick
  onboarded  dorvika with an onboarded book of 200 lines (the home screen, its map, the connect panel)
  first      dorvika on a first start (the introduction)
each drawn by every renderer of --renderers: software (Qt Quick's own, which dorvika picks on a
computer without a graphics device) and opengl (asked for with QSG_RHI_BACKEND; here Mesa's
llvmpipe), and times each from exec to the first frame whose window shows its content (frame_watch
watches the window's pixels through DAMAGE and grabs them). Every run has its own data and
configuration folders; the cache folder (Mesa's and Qt's shader caches) is shared and warmed first,
as on any start after the first, unless --cold gives every run a new one.

Beside the time, the processor time the program took to its content (its main thread, and all its
threads): on a loaded machine the time swings with the load, the processor time much less.

The breakdown: the program marks the steps of its start (DORVIKA_STARTUP_MARKS) and Qt Quick logs
its first frames (qt.scenegraph.time.*); their medians are printed from exec, with what the dynamic
loader did before main (LD_DEBUG=statistics, one untimed start) and the relocations of the
application library.

Then, for bare and onboarded, the idle figures: RSS and PSS 10 s after start by mapping (heap and
other anonymous memory, the font files, the application library, Qt's and other libraries) and the
CPU ticks of the next 30 s (with the exact CPU time of the threads alive at the end, as ticks round
to 10 ms). --long adds, for onboarded, the memory 5 minutes after the regions, lines and settings
screens have each been opened and left, and the growth between 1 and 10 minutes idle.

With --press-kinds it also times screens opened by a press in the onboarded window with a book of
each of --book-sizes lines spread over ten cities: from the press (XTest) to the first frame that
shows the screen's list as it stays, and the RSS with the screen open against the same book idle;
then the frames per second while the wheel scrolls the list down for two seconds (60 notches a
second) and the longest wait for a frame meanwhile.

Run it through scripts/bench-startup, which builds the Release tree and gives it a session bus.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import stand_ins  # noqa: E402

# Rectangles (x, y, w, h) that each show more than one colour once the screen is drawn, and only
# then: the background until then is one colour.
CONTENT = {
    # across the rectangle's top-left corner
    "bare": [(20, 20, 40, 40)],
    # the map, the connect panel's place and the tab bar
    "onboarded": [(20, 100, 200, 100), (40, 300, 350, 60), (40, 790, 350, 40)],
    # the first page's icon, its title and the main button
    "first": [(155, 250, 120, 120), (40, 420, 350, 60), (40, 780, 350, 40)],
}
CITIES = ["Tokyo", "Osaka", "Hong Kong", "Taipei", "Seoul", "Singapore", "Los Angeles", "San Jose",
          "London", "Frankfurt"]
LINES = 200
# Screens opened by presses in the onboarded window (its 430 x 860 points): where to press (the last
# press is timed: the tab bar's middle tab, the home search, 我的 → 我的线路; a press that leads there
# may name a rectangle that shows once it took effect: the 我的线路 row, as the tab bar answers at
# once and the me tab can follow later) and a rectangle of the list that shows once the screen is
# drawn, left of the latency marks, which change as measurements come in.
PRESSES = {
    "regions-tab": ([(215, 815)], (20, 200, 250, 400)),
    "regions-search": ([(215, 36)], (20, 200, 250, 400)),
    "lines-page": ([(344, 816, 30, 125, 150, 40), (215, 150)], (20, 200, 250, 400)),
}
# With --long: the regions tab, back home, 我的 → 我的线路 and back, 设置 and back, home again; the
# last press is timed to the map shown again.
BACK = (36, 36)
VISITS = [(215, 815), (86, 815), (344, 816), (215, 150), BACK, (215, 210), BACK, (86, 815)]
VISITS_END = (20, 100, 200, 100)
# The renderers the program may draw with on Linux, as asked for from outside; the bare window is
# asked the same way. The program picks software itself on a computer without a graphics device.
RENDERERS = {
    "software": {"QT_QUICK_BACKEND": "software"},
    "opengl": {"QSG_RHI_BACKEND": "opengl"},
}
# The program's marks in the order of its start (src/host/main.cpp and what it calls).
MARKS = ["main", "application", "instance", "library", "types", "controller", "prepared", "compiled",
         "screens", "created", "shown", "sync", "map", "map painted", "rendered", "frame"]
# Qt Quick's own timings of its frames, and where its glyphs are made (the OpenGL renderer).
SCENEGRAPH_LOG = "qt.scenegraph.time.renderloop=true\nqt.scenegraph.time.glyph=true\nqt.scenegraph.time.compilation=true"
# Where the wheel turns after a press: over the list.
SCROLL_AT = (215, 500)


def log(text):
    print(text, file=sys.stderr, flush=True)


class Display:
    def __init__(self, root):
        self.process, self.name = stand_ins.start_display(os.path.join(root, "xvfb.log"), "-br")

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Bench:
    def __init__(self, build, dist, root, display, dump, extra_env=(), cold=False, against=None):
        self.extra_env = dict(v.split("=", 1) for v in extra_env)
        self.press_after = 1.0  # seconds from the first content to a timed press
        # One cache folder for every run (shader caches are then warm, as on any start after the
        # first), or with cold a new one for each.
        self.cache = None if cold else os.path.join(root, "cache")
        self.build = build
        self.dist = dist
        self.root = root
        self.display = display
        self.dump = dump
        self.watch = os.path.join(build, "bench", "startup", "frame_watch")
        self.programs = {
            "bare": [os.path.join(build, "bench", "startup", "bare_window")],
            "onboarded": [os.path.join(dist, "dorvika")],
            "first": [os.path.join(dist, "dorvika")],
        }
        if against:
            for kind in ("onboarded", "first"):
                self.programs[f"{kind}@before"] = [os.path.join(against, "dorvika")]
        self.homes = 0
        self.book = self._onboarded_book(LINES)
        self.books = {LINES: self.book}

    def _home(self):
        self.homes += 1
        home = os.path.join(self.root, f"home{self.homes}")
        for sub in ("data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        return home

    def _env(self, home, renderer=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "QSG_", "DORVIKA_", "STANDIN_", "XDG_", "LD_DEBUG"))
               and k != "LOCALAPPDATA"}
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": self.cache or os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "DORVIKA_STARTUP_MARKS": os.path.join(home, "marks"),
            "QT_LOGGING_RULES": SCENEGRAPH_LOG,
        })
        env.update(RENDERERS.get(renderer, {}))
        env.update(self.extra_env)
        return env

    def _onboarded_book(self, lines):
        """lines.json of an onboarded book with this many lines to closed loopback ports, made by dorvika-cli."""
        home = self._home()
        data = os.path.join(home, "data", "Dorvika")
        os.makedirs(data)
        cli = [self.programs["first"][0] + "-cli", "--data-dir", data]
        env = self._env(home)
        book = subprocess.run(cli + ["book"], input=b'{"onboarded":true}', env=env, check=True,
                              capture_output=True, timeout=30).stdout
        with open(os.path.join(data, "lines.json"), "wb") as f:
            f.write(book.strip())
        # Distinct links: the port and a path.
        links = "\n".join(
            f"vless://0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00@127.0.0.1:{21000 + n % 40000}?type=ws&path=%2F{n}"
            f"#{CITIES[n % len(CITIES)].replace(' ', '%20')}%20{n + 1:03d}"
            for n in range(lines)) + "\n"
        added = subprocess.run(cli + ["import"], input=links.encode(), env=env, check=True,
                               capture_output=True, timeout=300).stdout.decode().strip()
        if added != str(lines):
            raise SystemExit(f"dorvika-cli import added {added} of {lines} lines")
        with open(os.path.join(data, "lines.json"), "rb") as f:
            return f.read()

    def start(self, kind, renderer, hold=False, after=3.0, dump=None, lines=LINES, presses=(), shows=None,
              env=None, scroll=False):
        home = self._home()
        if kind.startswith("onboarded"):
            if lines not in self.books:
                self.books[lines] = self._onboarded_book(lines)
            data = os.path.join(home, "data", "Dorvika")
            os.makedirs(data)
            with open(os.path.join(data, "lines.json"), "wb") as f:
                f.write(self.books[lines])
        command = [self.watch, "--after", str(after), "--timeout", "300"]
        for rect in CONTENT[kind.split("@")[0]]:
            command += ["--content", ",".join(map(str, rect))]
        for point in presses:
            command += ["--press", ",".join(map(str, point))]
        if shows:
            command += ["--shows", ",".join(map(str, shows))]
        if scroll:
            command += ["--scroll", ",".join(map(str, SCROLL_AT))]
        if hold:
            command.append("--hold")
        if dump:
            os.makedirs(dump, exist_ok=True)
            command += ["--dump", dump]
        command += ["--"] + self.programs[kind]
        environment = self._env(home, renderer)
        environment.update(env or {})
        with open(os.path.join(home, "stderr"), "wb") as errors:
            process = subprocess.Popen(command, env=environment, cwd=home, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=errors)
        process.home = home
        return process

    @staticmethod
    def _line(process, what):
        line = process.stdout.readline()
        if not line:
            process.wait(30)
            with open(os.path.join(process.home, "stderr"), "rb") as f:
                raise SystemExit(f"frame_watch gave no {what}: " + f.read().decode(errors="replace")[-4000:])
        return json.loads(line)

    def first_content(self, kind, renderer):
        """Ms from exec to the content, the frames drawn in the 3 s after, and the breakdown: ms from
        exec of each mark and Qt Quick's timings of the first frame ({name: ms})."""
        dump = os.path.join(self.dump, f"{kind}-{renderer}-{self.homes + 1}") if self.dump else None
        process = self.start(kind, renderer, dump=dump)
        shown = self._line(process, "content time")
        frames = self._line(process, "frame count")
        process.wait(30)
        steps = breakdown(process.home, shown["start_ns"])
        steps["content"] = shown["content_ms"]
        steps["CPU, main thread"] = shown["main_cpu_ms"]
        steps["CPU, all threads"] = shown["cpu_ms"]
        return shown["content_ms"], frames["frames_after"], steps

    def _frames(self, process):
        process.stdin.write(b"\n")
        process.stdin.flush()
        return self._line(process, "frame count")["frames"]

    def press(self, press, lines, kind="onboarded"):
        """{"still": ms from the press to the screen's list shown where it stays, "shown": to the list first
        shown whole (on a page still sliding in), "still cpu" and "shown cpu": the program's processor
        ms until then, "rss": kB with the screen open, "fps" and "worst": the scroll's frames per second
        and longest frame wait (ms)}; times are None when the list never settled."""
        points, shows = PRESSES[press]
        process = self.start(kind, "software", hold=True, after=self.press_after, lines=lines, presses=points,
                             shows=shows, scroll=True)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        pressed = self._line(process, "press time")
        rss, _ = memory(pid)
        scroll = self._line(process, "scroll figures")
        process.stdin.close()
        process.wait(60)
        return {"still": pressed["press_ms"], "shown": pressed["shown_ms"], "still cpu": pressed.get("press_cpu_ms"),
                "shown cpu": pressed.get("shown_cpu_ms"), "rss": rss, "fps": scroll["scroll_fps"],
                "worst": scroll["scroll_worst_ms"]}

    def idle_rss(self, lines, settle, kind="onboarded"):
        started = time.monotonic()
        process = self.start(kind, "software", hold=True, after=1.0, lines=lines)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        time.sleep(max(0.0, started + settle - time.monotonic()))
        rss, _ = memory(pid)
        process.stdin.close()
        process.wait(60)
        return rss

    def idle(self, kind, renderer, settle, span):
        """RSS and PSS (kB) settle s after start, by mapping too; CPU ticks, frames and CPU ms over the next span s."""
        started = time.monotonic()
        process = self.start(kind, renderer, hold=True, after=1.0)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        time.sleep(max(0.0, started + settle - time.monotonic()))
        rss, pss = memory(pid)
        mappings = memory_by_mapping(pid)
        ticks = cpu_ticks(pid)
        runtimes = thread_runtimes(pid)
        frames = self._frames(process)
        time.sleep(max(0.0, started + settle + span - time.monotonic()))
        ticks = cpu_ticks(pid) - ticks
        cpu_ms = sum(ns - runtimes.get(tid, 0) for tid, ns in thread_runtimes(pid).items()) / 1e6
        frames = self._frames(process) - frames
        process.stdin.close()
        process.wait(30)
        return rss, pss, ticks, frames, cpu_ms, mappings

    def visited(self, renderer, settle):
        """Memory settle s after the regions, lines and settings screens have each been opened and left:
        (RSS, PSS, by mapping) before the visits and after."""
        dump = os.path.join(self.dump, f"visits-{renderer}") if self.dump else None
        process = self.start("onboarded", renderer, hold=True, after=1.0, presses=VISITS, shows=VISITS_END,
                             dump=dump)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        before = memory(pid) + (memory_by_mapping(pid),)
        if self._line(process, "press time")["press_ms"] is None:
            raise SystemExit("the home screen did not come back after the visits")
        time.sleep(settle)
        after = memory(pid) + (memory_by_mapping(pid),)
        process.stdin.close()
        process.wait(60)
        return before, after

    def growth(self, renderer, minutes):
        """(minute, RSS, PSS, by mapping) of an idle onboarded window at each of minutes after start."""
        started = time.monotonic()
        process = self.start("onboarded", renderer, hold=True, after=1.0)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        samples = []
        for minute in minutes:
            time.sleep(max(0.0, started + minute * 60 - time.monotonic()))
            samples.append((minute,) + memory(pid) + (memory_by_mapping(pid),))
            log(f"idle {minute} min: RSS {samples[-1][1]} kB, PSS {samples[-1][2]} kB")
        process.stdin.close()
        process.wait(60)
        return samples

    def loader_statistics(self, kind, renderer):
        """What the dynamic loader reports of the start before main (LD_DEBUG=statistics), one untimed start."""
        output = os.path.join(self.root, "ld-statistics")
        process = self.start(kind, renderer, after=0.5, env={"LD_DEBUG": "statistics", "LD_DEBUG_OUTPUT": output})
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        process.wait(30)
        # frame_watch reports into a file of its own
        with open(f"{output}.{pid}", errors="replace") as f:
            return [" ".join(line.split(":", 1)[1].split()) for line in f
                    if any(w in line for w in ("startup time", "time needed", "number of"))]


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0]] = int(parts[1])
    return values["Rss:"], values["Pss:"]


def memory_by_mapping(pid):
    """RSS and PSS (kB) of the process by what its mappings hold: {group: [rss, pss]}."""
    groups = {}
    group = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if not parts[0].endswith(":"):  # a mapping's header: address perms offset dev inode [path]
                group = mapping_group(parts[5] if len(parts) > 5 else "")
            elif parts[0] in ("Rss:", "Pss:"):
                groups.setdefault(group, [0, 0])[parts[0] == "Pss:"] += int(parts[1])
    return groups


def mapping_group(path):
    name = os.path.basename(path)
    if not path:
        return "anonymous (malloc arenas, Qt Quick's and Mesa's buffers)"
    if path == "[heap]":
        return "heap"
    if path.startswith("["):
        return "stack and kernel"
    if name.endswith((".ttf", ".otf", ".ttc")):
        return "font files"
    if name.startswith("libapp.so"):
        return "the application library"
    if name.startswith(("dorvika", "bare_window")):
        return "the executable"
    if name.startswith("libQt6Qml") or name.startswith("libQt6Quick"):
        return "Qt Qml and Quick libraries"
    if name.startswith("libQt6"):
        return "other Qt libraries"
    if name.startswith(("libLLVM", "libgallium", "swrast", "libGL", "libEGL", "libglapi", "kms_swrast")) \
            or "dri" in path:
        return "Mesa and GL libraries"
    if ".so" in name:
        return "other libraries"
    if path.startswith("/dev/") or "memfd:" in path or "SYSV" in name:
        return "shared memory (window surfaces)"
    return "other files (caches, locale)"


def thread_runtimes(pid):
    """Nanoseconds on the CPU so far of each live thread, by thread id."""
    runtimes = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                runtimes[tid] = int(f.read().split()[0])
        except OSError:
            pass  # ended meanwhile
    return runtimes


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def breakdown(home, start_ns):
    """Ms from exec of each of the program's marks, and Qt Quick's timings of its first two frames,
    as {name: ms}."""
    steps = {}
    try:
        with open(os.path.join(home, "marks")) as f:
            for line in f:
                what, ns = line.rsplit(" ", 1)
                steps.setdefault(what, (int(ns) - start_ns) / 1e6)
    except FileNotFoundError:
        pass  # the bare window marks nothing
    frames = 0
    with open(os.path.join(home, "stderr"), errors="replace") as f:
        for line in f:
            if "frame rendered in" in line or "Frame rendered with" in line or "polishAndSync" in line:
                frames += 1
                if frames > 2:
                    break
                for key, value in re.findall(r"(\w+)=(\d+)", line):
                    steps[f"frame {frames} {key}"] = float(value)
                total = re.search(r"rendered in (\d+)\s*ms", line)
                if total:
                    steps[f"frame {frames} total"] = float(total.group(1))
            elif "glyph" in line.lower() and "ms" in line:
                for value in re.findall(r"(\d+)\s*ms", line):
                    steps["glyphs"] = steps.get("glyphs", 0.0) + float(value)
    return steps


def relocations(path):
    """The dynamic relocations of a shared object: (relative, by symbol)."""
    text = subprocess.run(["readelf", "--relocs", "--wide", path], capture_output=True, text=True).stdout
    relative = sum(1 for line in text.splitlines() if "R_X86_64_RELATIVE" in line)
    symbolic = sum(1 for line in text.splitlines() if line[:1].isdigit() or line[:1] in "abcdef") - relative
    return relative, symbolic


def spread(values):
    return f"median {statistics.median(values):8.1f}  (min {min(values):.1f}, max {max(values):.1f})"


def press_figures(bench, presses, sizes, runs, settle, kinds):
    """The press figures of each program kind (onboarded, and onboarded@before with --before), interleaved
    as the start-ups are."""
    idle = {(n, k): [] for n in sizes for k in kinds}
    figures = {(p, n, k): [] for p in presses for n in sizes for k in kinds}
    for run in range(runs):
        for n in sizes:
            for kind in kinds:
                idle[(n, kind)].append(bench.idle_rss(n, settle, kind))
            for press in presses:
                for kind in kinds:
                    figure = bench.press(press, n, kind)
                    figures[(press, n, kind)].append(figure)
                    log(f"press run {run + 1}, {n} lines, {kind}: {press} shown {figure['shown']} ms, "
                        f"still {figure['still']} ms")
    print(f"Screens opened by a press {bench.press_after:g} s or more after the first content, {runs} runs each: "
          f"ms from the press to the list first shown whole (on a "
          f"page that slides in: while it moves) and to the list shown where it stays, each with the program's "
          f"processor ms until then; RSS with it open, kB; the screen's memory beyond the same book idle "
          f"({settle:.0f} s after start), bytes per line; scrolling by wheel: frames per second and the longest "
          f"frame wait, ms (medians):")
    for n in sizes:
        for kind in kinds:
            idle_rss = statistics.median(idle[(n, kind)])
            print(f"  {n:6} lines, {kind}: idle RSS {idle_rss:.0f}")
            for press in presses:
                runs_of = figures[(press, n, kind)]
                settled = [f for f in runs_of if f["still"] is not None]
                rss = statistics.median(f["rss"] for f in runs_of)
                fps = statistics.median(f["fps"] for f in runs_of)
                worst = statistics.median(f["worst"] for f in runs_of)
                never = f" ({len(runs_of) - len(settled)} never settled)" if len(settled) < len(runs_of) else ""
                print(f"    {press:15} RSS {rss:.0f}, {(rss - idle_rss) * 1024 / n:.0f} B/line   "
                      f"scroll {fps:.0f} fps, worst {worst:.0f} ms{never}")
                for what in ("shown", "still"):
                    times = [f[what] for f in settled if f[what] is not None and f[what] >= 0]
                    cpu = [f[what + " cpu"] for f in settled if f[what + " cpu"] is not None and f[what + " cpu"] >= 0]
                    print(f"      {what:6} {spread(times) if times else 'never':50} cpu "
                          f"{spread(cpu) if cpu else '-'}")


def print_breakdown(steps, kinds, renderers):
    """The medians of the marks and frame timings of each program kind, step by step."""
    programs = [(k, r) for k in kinds for r in renderers]
    print("Where the start goes: median ms from exec at each step (and since the step before), the "
          "content seen, and Qt Quick's timings of the first frames (ms):")
    names = MARKS + ["content"] + sorted({n for runs in steps.values() for run in runs for n in run}
                                         - set(MARKS) - {"content"})
    width = max(24, max(len(k + r) + 3 for k, r in programs))
    print(f"  {'':20}" + "".join(f"{k + '/' + r:>{width}}" for k, r in programs))
    for name in names:
        cells = []
        for program in programs:
            values = [run[name] for run in steps[program] if name in run]
            if not values:
                cells.append(f"{'-':>{width}}")
                continue
            at = statistics.median(values)
            if name in MARKS:
                index = MARKS.index(name)
                before = [statistics.median(v) for v in ([run[m] for run in steps[program] if m in run]
                                                         for m in reversed(MARKS[:index])) if v][:1]
                gap = f" (+{at - before[0]:.1f})" if before else ""
                cells.append(f"{at:.1f}{gap}".rjust(width))
            else:
                cells.append(f"{at:.1f}".rjust(width))
        print(f"  {name:20}" + "".join(cells))


def print_mappings(figures, label):
    """Median RSS and PSS by mapping group of each kind's idle runs."""
    groups = sorted({g for runs in figures.values() for run in runs for g in run[-1]})
    print(f"  by mapping (median kB RSS / PSS){label}:")
    print(f"    {'':58}" + "".join(f"{k:>24}" for k in figures))
    for group in groups:
        cells = []
        for runs in figures.values():
            rss = statistics.median(run[-1].get(group, [0, 0])[0] for run in runs)
            pss = statistics.median(run[-1].get(group, [0, 0])[1] for run in runs)
            cells.append(f"{rss:.0f} / {pss:.0f}".rjust(24))
        print(f"    {group:58}" + "".join(cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bench"))
    parser.add_argument("--dist", help="the program to time (default: BUILD/dist), for one built elsewhere")
    parser.add_argument("--runs", type=int, default=10, help="start-up runs of each kind (default 10)")
    parser.add_argument("--idle-runs", type=int, default=3, help="idle runs of each kind (default 3; 0 skips)")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds from start to the idle figures")
    parser.add_argument("--span", type=float, default=30.0, help="seconds over which idle CPU is counted")
    parser.add_argument("--kinds", default="bare,onboarded,first", help="which starts to time")
    parser.add_argument("--renderers", default=",".join(RENDERERS), help="which renderers each kind is drawn by")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="set for every program started (for example QT_QUICK_BACKEND=software)")
    parser.add_argument("--before", metavar="DIST",
                        help="also time the program built in DIST (kinds onboarded@before, first@before): a change's "
                             "before and after in the same run")
    parser.add_argument("--cold", action="store_true",
                        help="a new cache folder for every run (default: one, warmed by an untimed start of each kind)")
    parser.add_argument("--dump", help="write every frame of every start-up run here (PPM)")
    parser.add_argument("--long", action="store_true",
                        help="also the memory 5 minutes after the regions, lines and settings screens were each "
                             "opened and left, and at 1 and 10 minutes idle (about 11 minutes for each renderer)")
    parser.add_argument("--visited-settle", type=float, default=300.0,
                        help="seconds after the visits to the memory figure (with --long; default 300)")
    parser.add_argument("--growth-minutes", default="1,10", help="minutes idle at which memory is read (with --long)")
    parser.add_argument("--press-kinds", default="", help="screens opened by a press to time: " + ",".join(PRESSES))
    parser.add_argument("--press-after", type=float, default=1.0,
                        help="seconds from the first content to a timed press, which also waits for the window to "
                             "stop drawing (default 1). A long book's first latency run ends seconds after start and "
                             "changes which countries the regions screens open: press after it (e.g. 8 at 100,000 "
                             "lines) to time the screen alone")
    parser.add_argument("--book-sizes", default="1000,10000,100000", help="lines in the book for the presses")
    parser.add_argument("--press-runs", type=int, default=3, help="runs of each press and size (default 3)")
    args = parser.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]
    renderers = [r for r in args.renderers.split(",") if r]
    if args.before:
        kinds += [f"{k}@before" for k in kinds if k in ("onboarded", "first")]
    unknown = [r for r in renderers if r not in RENDERERS] + [k for k in kinds if k.split("@")[0] not in CONTENT]
    if unknown:
        raise SystemExit(f"unknown kind or renderer: {', '.join(unknown)}")

    root = tempfile.mkdtemp(prefix="dorvika-startup-")
    display = Display(root)
    try:
        build = os.path.abspath(args.build)
        bench = Bench(build, os.path.abspath(args.dist or os.path.join(build, "dist")), root, display.name, args.dump,
                      args.env, args.cold, args.before and os.path.abspath(args.before))
        presses = [k for k in args.press_kinds.split(",") if k]
        bench.press_after = args.press_after
        if presses:
            press_figures(bench, presses, [int(n) for n in args.book_sizes.split(",")], args.press_runs, args.settle,
                          ["onboarded"] + (["onboarded@before"] if args.before else []))
        starts = [(k, r) for r in renderers for k in kinds]
        if starts and args.runs > 0:
            start_figures(bench, starts, kinds, renderers, args.runs, args.cold)
            idle_figures(bench, renderers, kinds, args.idle_runs, args.settle, args.span)
        if args.long:
            long_figures(bench, renderers, args.visited_settle, [float(m) for m in args.growth_minutes.split(",")])
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)


def start_figures(bench, starts, kinds, renderers, runs, cold):
    if not cold:
        for kind, renderer in starts:
            bench.first_content(kind, renderer)
    times = {s: [] for s in starts}
    after = {s: [] for s in starts}
    steps = {s: [] for s in starts}
    for run in range(runs):
        # Interleaved, in a rotating order, so that a slow spell of the machine hits every kind.
        order = starts[run % len(starts):] + starts[:run % len(starts)]
        for start in order:
            ms, frames, marks = bench.first_content(*start)
            times[start].append(ms)
            after[start].append(frames)
            steps[start].append(marks)
        log(f"run {run + 1}: " + ", ".join(f"{k}/{r} {times[(k, r)][-1]:.0f} ms" for k, r in starts))

    print(f"First content, ms, {runs} runs each (frames drawn in the 3 s after it):")
    for kind, renderer in starts:
        print(f"  {kind + '/' + renderer:26} {spread(times[(kind, renderer)])}   "
              f"frames after: median {statistics.median(after[(kind, renderer)]):.0f}")
    # Processor time to the content: what the start costs, whatever else the machine is doing.
    cpu = {s: [run["CPU, main thread"] for run in steps[s]] for s in starts}
    print(f"Processor time to first content, main thread, ms, {runs} runs each:")
    for kind, renderer in starts:
        print(f"  {kind + '/' + renderer:26} {spread(cpu[(kind, renderer)])}")
    for renderer in renderers:
        if "bare" not in kinds:
            break
        for kind in kinds:
            if kind != "bare":
                ratio = statistics.median(times[(kind, renderer)]) / statistics.median(times[("bare", renderer)])
                by_cpu = statistics.median(cpu[(kind, renderer)]) / statistics.median(cpu[("bare", renderer)])
                print(f"  ratio {kind}/bare, drawn by {renderer}: {ratio:.2f} (main thread's processor time: {by_cpu:.2f})")
    print_breakdown(steps, kinds, renderers)
    if "onboarded" in kinds:
        print("Before main (LD_DEBUG=statistics, onboarded, one start):")
        for line in bench.loader_statistics("onboarded", renderers[0]):
            print(f"  {line}")
        relative, symbolic = relocations(os.path.join(bench.dist, "data", "libapp.so"))
        print(f"  the application library, loaded after main: {relative} relative and {symbolic} symbol relocations")


def idle_figures(bench, renderers, kinds, idle_runs, settle, span):
    idle_kinds = [(k, r) for r in renderers for k in ("bare", "onboarded", "onboarded@before") if k in kinds]
    if idle_runs <= 0 or not idle_kinds:
        return
    figures = {f"{k}/{r}": [] for k, r in idle_kinds}
    for run in range(idle_runs):
        for kind, renderer in idle_kinds:
            figures[f"{kind}/{renderer}"].append(bench.idle(kind, renderer, settle, span))
        log(f"idle run {run + 1}: " + ", ".join(
            f"{k} RSS {f[-1][0]} kB, {f[-1][2]} ticks" for k, f in figures.items()))
    print(f"Idle, {idle_runs} runs each: RSS and PSS {settle:.0f} s after start (kB), "
          f"CPU ticks and frames drawn over the next {span:.0f} s:")
    for name, runs in figures.items():
        rss, pss, ticks, frames, cpu_ms, _ = zip(*runs)
        print(f"  {name:20} RSS {spread(rss)}")
        print(f"  {'':20} PSS {spread(pss)}")
        print(f"  {'':20} CPU ticks {list(ticks)} ({', '.join(f'{ms:.2f}' for ms in cpu_ms)} ms), "
              f"frames {list(frames)}")
    for renderer in renderers:
        yardstick = figures.get(f"bare/{renderer}")
        for kind in ("onboarded", "onboarded@before"):
            program = figures.get(f"{kind}/{renderer}")
            if program and yardstick:
                for i, name in ((0, "RSS"), (1, "PSS")):
                    ratio = statistics.median(f[i] for f in program) / statistics.median(f[i] for f in yardstick)
                    print(f"  ratio {kind}/bare {name}, drawn by {renderer}: {ratio:.2f}")
    print_mappings(figures, f", {settle:.0f} s after start")


def long_figures(bench, renderers, visited_settle, minutes):
    for renderer in renderers:
        before, after = bench.visited(renderer, visited_settle)
        print(f"Drawn by {renderer}: memory with the home screen idle, and {visited_settle:.0f} s after the "
              f"regions, lines and settings screens were each opened and left (kB):")
        print(f"  before the visits RSS {before[0]}, PSS {before[1]}; after RSS {after[0]}, PSS {after[1]}")
        print_mappings({"before": [before], "after": [after]}, "")
        samples = bench.growth(renderer, minutes)
        print(f"Drawn by {renderer}: an idle onboarded window at " + ", ".join(f"{m:g}" for m in minutes)
              + " minutes (kB): " + "; ".join(f"RSS {rss}, PSS {pss}" for _, rss, pss, _ in samples))
        print_mappings({f"{m:g} min": [(mapping,)] for m, _, _, mapping in samples}, "")


if __name__ == "__main__":
    main()
