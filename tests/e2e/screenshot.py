#!/usr/bin/env python3
"""Runs the real program headful on a fixture page, in a virtual 1920x1080 display with a window
manager (openbox), and saves a screenshot of the whole screen.

    screenshot.py --program build/quillvane --out screenshot.png [--page screenshot.html]
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from cases import Case  # noqa: E402
from desktop_e2e import Desktop  # noqa: E402
from run_e2e import APP_HOST, Program, StandIn, wait_report  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--page", default="screenshot.html", help="a page of tests/e2e/fixtures")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds to wait after the page reported")
    args = parser.parse_args()

    workdir = Path(tempfile.mkdtemp(prefix="qv-screenshot-"))
    desktop = Desktop(workdir)
    stand_in = StandIn(workdir)
    stand_in.reset(Case("screenshot", args.page, {}))
    # The test-only switches of the stand-in would put a warning bar over the page; a user has none.
    browser_args = stand_in.browser_arguments(headless=False) + " --test-type"
    program = Program(args.program, workdir, "screenshot", browser_args,
                      {"DISPLAY": desktop.display, "WAYLAND_DISPLAY": None})
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            print(f"screenshot: {problem}\n{program.stderr()[-1500:]}", file=sys.stderr)
            return 1
        time.sleep(args.settle)
        subprocess.run(["import", "-window", "root", args.out], check=True, timeout=30, env=desktop.env)
        print(f"screenshot: {args.out} ({findings})")
        return 0
    finally:
        program.kill()
        stand_in.server.shutdown()
        desktop.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
