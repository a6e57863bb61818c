#!/usr/bin/env python3
"""Start-up, idle memory and idle CPU of dorvika beside a bare Qt Quick window of the same size.

On a private Xvfb display, with fresh data folders for every run, it starts in turn:
  bare       the bare window (bench/startup/bare_window: one Window, one Rectangle)
  bare-software  the same with Qt Quick's software renderer, which dorvika picks on a computer
             without a graphics device (this one, if /dev/dri is empty): the like-for-like yardstick
  onboarded  dorvika with an onboarded book of 200 lines (the home screen, its map, the connect panel)
  first      dorvika on a first start (the introduction)
and times each from exec to the first frame whose window shows its content (frame_watch watches
the window's pixels through DAMAGE and grabs them). Every run has its own data and configuration
folders; the cache folder (Mesa's and Qt's shader caches) is shared and warmed first, as on any
start after the first, unless --cold gives every run a new one. Then, for the bare kinds and
onboarded, the idle figures: RSS and PSS 10 s after start and the CPU ticks of the next 30 s (with the
exact CPU time of the threads alive at the end, as ticks round to 10 ms).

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
    "bare-software": [(20, 20, 40, 40)],
    # the map, the connect panel's place and the tab bar
    "onboarded": [(20, 100, 200, 100), (40, 300, 350, 60), (40, 790, 350, 40)],
    # the first page's icon, its title and the main button
    "first": [(155, 250, 120, 120), (40, 420, 350, 60), (40, 780, 350, 40)],
}
CITIES = ["Tokyo", "Osaka", "Hong Kong", "Taipei", "Seoul", "Singapore", "Los Angeles", "San Jose",
          "London", "Frankfurt"]
LINES = 200
# Screens opened by presses in the onboarded window (its 430 x 860 points): where to press (the last
# press is timed: the tab bar's middle tab, the home search, 我的 → 我的线路) and a rectangle of the list that shows once the screen is drawn, left of the
# latency marks, which change as measurements come in.
PRESSES = {
    "regions-tab": ([(215, 815)], (20, 200, 250, 400)),
    "regions-search": ([(215, 36)], (20, 200, 250, 400)),
    "lines-page": ([(344, 816), (215, 150)], (20, 200, 250, 400)),
}
# Where the wheel turns after a press: over the list.
SCROLL_AT = (215, 500)
# Set for one kind only.
KIND_ENV = {"bare-software": {"QT_QUICK_BACKEND": "software"}}


def log(text):
    print(text, file=sys.stderr, flush=True)


class Display:
    def __init__(self, root):
        self.process, self.name = stand_ins.start_display(os.path.join(root, "xvfb.log"), "-br")

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Bench:
    def __init__(self, build, dist, root, display, dump, extra_env=(), cold=False):
        self.extra_env = dict(v.split("=", 1) for v in extra_env)
        # One cache folder for every run (shader caches are then warm, as on any start after the
        # first), or with cold a new one for each.
        self.cache = None if cold else os.path.join(root, "cache")
        self.build = build
        self.root = root
        self.display = display
        self.dump = dump
        self.watch = os.path.join(build, "bench", "startup", "frame_watch")
        self.programs = {
            "bare": [os.path.join(build, "bench", "startup", "bare_window")],
            "bare-software": [os.path.join(build, "bench", "startup", "bare_window")],
            "onboarded": [os.path.join(dist, "dorvika")],
            "first": [os.path.join(dist, "dorvika")],
        }
        self.homes = 0
        self.book = self._onboarded_book(LINES)
        self.books = {LINES: self.book}

    def _home(self):
        self.homes += 1
        home = os.path.join(self.root, f"home{self.homes}")
        for sub in ("data", "config", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        return home

    def _env(self, home, kind=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "DORVIKA_", "STANDIN_", "XDG_")) and k != "LOCALAPPDATA"}
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": self.cache or os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
        })
        env.update(KIND_ENV.get(kind, {}))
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

    def start(self, kind, hold=False, after=3.0, dump=None, lines=LINES, press=None):
        home = self._home()
        if kind == "onboarded":
            if lines not in self.books:
                self.books[lines] = self._onboarded_book(lines)
            data = os.path.join(home, "data", "Dorvika")
            os.makedirs(data)
            with open(os.path.join(data, "lines.json"), "wb") as f:
                f.write(self.books[lines])
        command = [self.watch, "--after", str(after), "--timeout", "300"]
        for rect in CONTENT[kind]:
            command += ["--content", ",".join(map(str, rect))]
        if press:
            points, shows = PRESSES[press]
            for point in points:
                command += ["--press", ",".join(map(str, point))]
            command += ["--shows", ",".join(map(str, shows)), "--scroll", ",".join(map(str, SCROLL_AT))]
        if hold:
            command.append("--hold")
        if dump:
            os.makedirs(dump, exist_ok=True)
            command += ["--dump", dump]
        command += ["--"] + self.programs[kind]
        return subprocess.Popen(command, env=self._env(home, kind), cwd=home, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    @staticmethod
    def _line(process, what):
        line = process.stdout.readline()
        if not line:
            raise SystemExit(f"frame_watch gave no {what}: " + process.stderr.read().decode(errors="replace"))
        return json.loads(line)

    def first_content(self, kind):
        dump = os.path.join(self.dump, f"{kind}-{self.homes + 1}") if self.dump else None
        process = self.start(kind, dump=dump)
        shown = self._line(process, "content time")
        frames = self._line(process, "frame count")
        process.wait(30)
        return shown["content_ms"], frames["frames_after"]

    def _frames(self, process):
        process.stdin.write(b"\n")
        process.stdin.flush()
        return self._line(process, "frame count")["frames"]

    def press(self, press, lines):
        """Ms from the press to the screen's list shown, RSS (kB) with the screen open, and the
        scroll's frames per second and longest frame wait (ms)."""
        process = self.start("onboarded", hold=True, after=1.0, lines=lines, press=press)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        ms = self._line(process, "press time")["press_ms"]
        rss, _ = memory(pid)
        scroll = self._line(process, "scroll figures")
        process.stdin.close()
        process.wait(60)
        return ms, rss, scroll["scroll_fps"], scroll["scroll_worst_ms"]

    def idle_rss(self, lines, settle):
        started = time.monotonic()
        process = self.start("onboarded", hold=True, after=1.0, lines=lines)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        time.sleep(max(0.0, started + settle - time.monotonic()))
        rss, _ = memory(pid)
        process.stdin.close()
        process.wait(60)
        return rss

    def idle(self, kind, settle, span):
        started = time.monotonic()
        process = self.start(kind, hold=True, after=1.0)
        pid = self._line(process, "content time")["pid"]
        self._line(process, "frame count")
        time.sleep(max(0.0, started + settle - time.monotonic()))
        rss, pss = memory(pid)
        ticks = cpu_ticks(pid)
        runtimes = thread_runtimes(pid)
        frames = self._frames(process)
        time.sleep(max(0.0, started + settle + span - time.monotonic()))
        ticks = cpu_ticks(pid) - ticks
        cpu_ms = sum(ns - runtimes.get(tid, 0) for tid, ns in thread_runtimes(pid).items()) / 1e6
        frames = self._frames(process) - frames
        process.stdin.close()
        process.wait(30)
        return rss, pss, ticks, frames, cpu_ms


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0]] = int(parts[1])
    return values["Rss:"], values["Pss:"]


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


def spread(values):
    return f"median {statistics.median(values):8.1f}  (min {min(values):.1f}, max {max(values):.1f})"


def press_figures(bench, presses, sizes, runs, settle):
    """The press figures, interleaved as the start-ups are."""
    idle = {n: [] for n in sizes}
    figures = {(p, n): [] for p in presses for n in sizes}
    for run in range(runs):
        for n in sizes:
            idle[n].append(bench.idle_rss(n, settle))
            for press in presses:
                figures[(press, n)].append(bench.press(press, n))
                log(f"press run {run + 1}, {n} lines: {press} {figures[(press, n)][-1][0]} ms")
    print(f"Screens opened by a press, {runs} runs each: ms to the list shown; RSS with it open, kB; "
          f"the screen's memory beyond the same book idle ({settle:.0f} s after start), bytes per line; "
          f"scrolling by wheel: frames per second and the longest frame wait, ms (medians):")
    for n in sizes:
        idle_rss = statistics.median(idle[n])
        print(f"  {n:6} lines: idle RSS {idle_rss:.0f}")
        for press in presses:
            times = [f[0] for f in figures[(press, n)]]
            shown = [ms for ms in times if ms is not None]
            rss = statistics.median(f[1] for f in figures[(press, n)])
            fps = statistics.median(f[2] for f in figures[(press, n)])
            worst = statistics.median(f[3] for f in figures[(press, n)])
            when = spread(shown) if shown else "never settled"
            if len(shown) < len(times):
                when += f" ({len(times) - len(shown)} never settled)"
            print(f"    {press:15} {when}   RSS {rss:.0f}, {(rss - idle_rss) * 1024 / n:.0f} B/line"
                  f"   scroll {fps:.0f} fps, worst {worst:.0f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bench"))
    parser.add_argument("--dist", help="the program to time (default: BUILD/dist), for one built elsewhere")
    parser.add_argument("--runs", type=int, default=10, help="start-up runs of each kind (default 10)")
    parser.add_argument("--idle-runs", type=int, default=3, help="idle runs of each kind (default 3; 0 skips)")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds from start to the idle figures")
    parser.add_argument("--span", type=float, default=30.0, help="seconds over which idle CPU is counted")
    parser.add_argument("--kinds", default="bare,bare-software,onboarded,first", help="which starts to time")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="set for every program started (for example QT_QUICK_BACKEND=software)")
    parser.add_argument("--cold", action="store_true",
                        help="a new cache folder for every run (default: one, warmed by an untimed start of each kind)")
    parser.add_argument("--dump", help="write every frame of every start-up run here (PPM)")
    parser.add_argument("--press-kinds", default="", help="screens opened by a press to time: " + ",".join(PRESSES))
    parser.add_argument("--book-sizes", default="1000,10000,100000", help="lines in the book for the presses")
    parser.add_argument("--press-runs", type=int, default=3, help="runs of each press and size (default 3)")
    args = parser.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]

    root = tempfile.mkdtemp(prefix="dorvika-startup-")
    display = Display(root)
    try:
        build = os.path.abspath(args.build)
        bench = Bench(build, os.path.abspath(args.dist or os.path.join(build, "dist")), root, display.name, args.dump, args.env, args.cold)
        presses = [k for k in args.press_kinds.split(",") if k]
        if presses:
            press_figures(bench, presses, [int(n) for n in args.book_sizes.split(",")], args.press_runs, args.settle)
        if not kinds:
            return
        if not args.cold:
            for kind in kinds:
                bench.first_content(kind)
        times = {k: [] for k in kinds}
        after = {k: [] for k in kinds}
        for run in range(args.runs):
            # Interleaved, in a rotating order, so that a slow spell of the machine hits every kind.
            order = kinds[run % len(kinds):] + kinds[:run % len(kinds)]
            for kind in order:
                ms, frames = bench.first_content(kind)
                times[kind].append(ms)
                after[kind].append(frames)
            log(f"run {run + 1}: " + ", ".join(f"{k} {times[k][-1]:.0f} ms" for k in kinds))

        print(f"First content, ms, {args.runs} runs each (frames drawn in the 3 s after it):")
        for kind in kinds:
            print(f"  {kind:10} {spread(times[kind])}   frames after: median {statistics.median(after[kind]):.0f}")
        yardsticks = [k for k in kinds if k.startswith("bare")]
        for kind in kinds:
            for yardstick in yardsticks if kind not in yardsticks else ():
                ratio = statistics.median(times[kind]) / statistics.median(times[yardstick])
                print(f"  ratio {kind}/{yardstick}: {ratio:.2f}")

        idle_kinds = [k for k in ("bare", "bare-software", "onboarded") if k in kinds]
        if args.idle_runs > 0 and idle_kinds:
            figures = {k: [] for k in idle_kinds}
            for run in range(args.idle_runs):
                for kind in idle_kinds:
                    figures[kind].append(bench.idle(kind, args.settle, args.span))
                log(f"idle run {run + 1}: " + ", ".join(
                    f"{k} RSS {figures[k][-1][0]} kB, {figures[k][-1][2]} ticks" for k in idle_kinds))
            print(f"Idle, {args.idle_runs} runs each: RSS and PSS {args.settle:.0f} s after start (kB), "
                  f"CPU ticks and frames drawn over the next {args.span:.0f} s:")
            for kind in idle_kinds:
                rss, pss, ticks, frames, cpu_ms = zip(*figures[kind])
                print(f"  {kind:10} RSS {spread(rss)}")
                print(f"  {'':10} PSS {spread(pss)}")
                print(f"  {'':10} CPU ticks {list(ticks)} ({', '.join(f'{ms:.2f}' for ms in cpu_ms)} ms), "
                      f"frames {list(frames)}")
            for yardstick in (k for k in idle_kinds if "onboarded" in idle_kinds and k.startswith("bare")):
                for i, name in ((0, "RSS"), (1, "PSS")):
                    ratio = (statistics.median(f[i] for f in figures["onboarded"])
                             / statistics.median(f[i] for f in figures[yardstick]))
                    print(f"  ratio onboarded/{yardstick} {name}: {ratio:.2f}")
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
