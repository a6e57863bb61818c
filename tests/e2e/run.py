#!/usr/bin/python3
"""Runs one acceptance journey in one theme: run.py JOURNEY --theme light|dark --dist DIR --core FILE
--cli FILE --shots DIR, or with --installed /usr/bin/dorvika instead of --dist and --core. Starts itself again inside a private D-Bus session, so the program and the
accessibility bus never meet the desktop's own."""

import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("journey")
    parser.add_argument("--theme", choices=("light", "dark"), required=True)
    parser.add_argument("--dist", help="the built dist folder (dorvika, data/libapp.so)")
    parser.add_argument("--core", help="the stand-in core executable")
    parser.add_argument("--installed", help="run this installed program (with the core its folder holds) "
                                            "instead of a copy of --dist with --core")
    parser.add_argument("--cli", required=True, help="dorvika-cli")
    parser.add_argument("--shots", required=True, help="the folder for this run's pictures")
    parser.add_argument("--time-limit", type=float, default=150, help="seconds for the whole journey")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    if not args.installed and not (args.dist and args.core):
        parser.error("--dist and --core are needed unless --installed is given")

    if os.environ.get("DORVIKA_E2E_PRIVATE_BUS") != "1":
        # The accessibility bus's launcher puts its socket into the runtime folder and its settings
        # cache beside it: private folders keep journeys that run side by side apart, and the
        # user's own folders untouched.
        private = tempfile.mkdtemp(prefix="dorvika-e2e-bus-")
        env = {**os.environ, "DORVIKA_E2E_PRIVATE_BUS": "1"}
        for variable, sub in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("XDG_CACHE_HOME", "cache"),
                              ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data")):
            env[variable] = os.path.join(private, sub)
            os.mkdir(env[variable], 0o700)
        try:
            return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
        finally:
            shutil.rmtree(private, ignore_errors=True)

    sys.path.insert(0, HERE)
    import e2e  # only now: pyatspi connects to the session bus it finds

    # A journey by name, or a journey file elsewhere (the package's removal).
    path = args.journey if args.journey.endswith(".py") else os.path.join(HERE, "journeys", args.journey + ".py")
    spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    journey = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(journey)

    def out_of_time(signum, frame):
        raise e2e.StepFailed(f"the journey took longer than {args.time_limit:g} s")

    def terminated(signum, frame):
        raise e2e.StepFailed("terminated")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, terminated)
    signal.alarm(int(args.time_limit))

    started = time.monotonic()
    session = None
    try:
        session = e2e.Session(args.dist, args.core, args.cli, args.shots, args.theme, keep=args.keep,
                              installed=args.installed)
        journey.run(session)
    except BaseException as error:
        print(f"FAILED {args.journey} ({args.theme}): {error}", file=sys.stderr)
        if session is not None:
            session.on_failure()
        if not isinstance(error, (e2e.StepFailed, AssertionError, KeyboardInterrupt)):
            raise
        return 1
    finally:
        signal.alarm(0)
        if session is not None:
            session.close()
    print(f"passed {args.journey} ({args.theme}) in {time.monotonic() - started:.1f} s; pictures in {args.shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
