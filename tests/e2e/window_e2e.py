#!/usr/bin/env python3
"""End-to-end cases of the main window: closing from the page (with and without a close-requested
listener), the window queries and drag regions in the real program, and the missing-engine path.

    window_e2e.py --program build/quillvane [--case NAME ...] [--keep] [--headful]

Uses the stand-in server and the program runner of run_e2e.py.
"""

import argparse
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from cases import Case  # noqa: E402
from run_e2e import APP_HOST, EXIT_TIMEOUT, Program, StandIn, exits_with_zero, run_cases, wait_report  # noqa: E402

MISSING = "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"
DIALOG = [
    "Error",
    "Could not find the WebView2 Runtime.",
    "download it from https://www.chromium.org/getting-involved/download-chromium/",
    "You may have it installed on another user account, but it is not available for this one.",
]


def check(findings, expect):
    failures = []
    for key, want in expect.items():
        got = findings.get(key, "<absent>")
        if got != want:
            failures.append(f"{key}: expected {want!r}, got {got!r}")
    if failures:
        failures.append(f"report: {findings}")
    return failures


def page_case(args, stand_in, workdir, name, page, expect, closes):
    stand_in.reset(Case(name, page, {}))
    program = Program(args.program, workdir, name, stand_in.browser_arguments(headless=not args.headful))
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [problem], program
        failures = check(findings, expect)
        if closes:
            failures += exits_with_zero(program)
        return failures, program
    finally:
        program.kill()


def missing_engine_case(args, stand_in, workdir):
    name = "window_missing_engine"
    stand_in.reset(None)
    env = {"WEBVIEW_BROWSER_EXECUTABLE": str(workdir / "no-such-engine"), "DISPLAY": None, "WAYLAND_DISPLAY": None,
           "WEBVIEW_USER_DATA_FOLDER": None}
    program = Program(args.program, workdir, name, stand_in.browser_arguments(), env)
    try:
        rc = program.wait(EXIT_TIMEOUT)
        if rc is None:
            return ["the program did not end"], program
        err = program.stderr()
        failures = []
        if rc == 0:
            failures.append("expected the fatal failure, got exit code 0")
        for text in DIALOG + [MISSING]:
            if text not in err:
                failures.append(f"standard error lacks {text!r}")
        if err.find(DIALOG[1]) > err.find(MISSING):
            failures.append("the dialog must come before the fatal report")
        profile = program.dir / "data" / "app.quillvane.desktop"
        if not profile.is_dir():
            failures.append(f"the profile folder {profile} was not made")
        elif any(profile.iterdir()):
            failures.append(f"the profile folder is not empty: {sorted(p.name for p in profile.iterdir())}")
        if program.engine_pids():
            failures.append("an engine process runs")
        return failures, program
    finally:
        program.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", action="append")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--headful", action="store_true", help="show the windows (needs a display)")
    args = parser.parse_args()

    workdir = Path(tempfile.mkdtemp(prefix="qv-window-e2e-"))
    stand_in = StandIn(workdir)
    runs = [
        ("window_close_from_page", lambda: page_case(args, stand_in, workdir, "window_close_from_page",
                                                     "window_close.html", {"closing": True}, True)),
        ("window_close_after_navigation", lambda: page_case(
            args, stand_in, workdir, "window_close_after_navigation", "window_close_after_navigation.html",
            {"closing": True}, True)),
        ("window_close_requested_keeps_window", lambda: page_case(
            args, stand_in, workdir, "window_close_requested_keeps_window", "window_close_requested.html",
            {"event": "shell://close-requested", "title": "Quillvane", "all": ["main"]}, True)),
        ("window_queries_and_drag", lambda: page_case(args, stand_in, workdir, "window_queries_and_drag",
                                                      "window_queries.html", {
            "innerMatches": True,
            "innerAtLeastMinimum": True,
            "scaleMatches": True,
            "monitorKeys": ["name", "position", "scaleFactor", "size", "workArea"],
            "workAreaKeys": ["position", "size"],
            "title": "Quillvane",
            "all": ["main"],
            "webviews": [{"label": "main", "windowLabel": "main"}],
            "webviewPosition": {"x": 0, "y": 0},
            "webviewSizeMatches": True,
            "decorated": False,
            "resizable": True,
            "maximizedBefore": False,
            "theme": "light",
            "refused": "Command plugin:window|set_title not allowed by ACL",
            "outerPosition": True,
            "pageSaw": 1,
            "resizeHeard": True,
            "maximizedAfter": True,
        }, False)),
        ("window_busy_start_page", lambda: page_case(args, stand_in, workdir, "window_busy_start_page",
                                                     "window_busy_start.html", {"placedOnItsMonitor": True},
                                                     False)),
        ("window_missing_engine", lambda: missing_engine_case(args, stand_in, workdir)),
    ]
    if args.case:
        runs = [r for r in runs if r[0] in args.case]

    return run_cases(runs, stand_in, workdir, args.keep, "window e2e")


if __name__ == "__main__":
    sys.exit(main())
