#!/usr/bin/env python3
"""End-to-end cases of the main window on a real desktop: the real program, headful, in a virtual
X display (Xvfb) with a real window manager (openbox), driven by real X input (XTest through
xdotool) and read back with the X tools (xprop, xwininfo).

    desktop_e2e.py --program build/quillvane [--case NAME ...] [--keep]

Uses the stand-in server and the program runner of run_e2e.py. Skips (exit 0, saying so) when
Xvfb, openbox or the X tools are missing.
"""

import argparse
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
from cases import Case  # noqa: E402
from run_e2e import APP_HOST, EXIT_TIMEOUT, Program, StandIn, exits_with_zero, run_cases  # noqa: E402

SCREEN = (1920, 1080)
INNER = (1320, 840)  # the window's client area, logical pixels (scale 1 here)
MINIMUM = (380, 500)
TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "convert", "zenity", "wmctrl"]


class Desktop:
    """A virtual display with openbox running in it."""

    def __init__(self, workdir: Path):
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        number = self.xvfb.stdout.readline().strip().decode()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.log = workdir / "openbox.txt"
        for _ in range(3):  # a window manager that ends at once is started again
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=open(self.log, "ab"), start_new_session=True)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and self.wm.poll() is None:
                if "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
                    return
                time.sleep(0.05)
        self.stop()
        raise RuntimeError(f"openbox did not start: {self.log.read_text(errors='replace')[-500:]}")

    def run(self, *argv, check=False):
        r = subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args], check=True)

    def stop(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()

    # ---- the program's window -------------------------------------------------------------

    def main_window(self):
        """The program's top-level window (class Quillvane, larger than the engine's leader)."""
        for w in self.run("xdotool", "search", "--class", "Quillvane").split():
            geometry = self.geometry(w)
            if geometry and geometry[2] > 100:
                return w
        return None

    def geometry(self, window):
        """(x, y, width, height, viewable) of a window, root coordinates of its client area."""
        text = self.run("xwininfo", "-id", str(window))
        values = {}
        for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                          ("h", "Height")):
            m = re.search(rf"{name}:\s+(-?\d+)", text)
            if not m:
                return None
            values[key] = int(m.group(1))
        return values["x"], values["y"], values["w"], values["h"], "IsViewable" in text

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name)

    def cardinals(self, window, name):
        text = self.run("xprop", "-notype", "-id", str(window), "32c", name)
        if "=" not in text:
            return []
        return [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]


class Reports:
    """What the page reported, taken from the stand-in as it comes."""

    def __init__(self, stand_in: StandIn):
        self.stand_in = stand_in
        self.seen = []

    def wait(self, predicate, timeout=10):
        deadline = time.monotonic() + timeout
        for r in self.seen:
            if predicate(r):
                return r
        while time.monotonic() < deadline:
            try:
                host, findings = self.stand_in.reports.get(timeout=0.1)
            except queue.Empty:
                continue
            if host != APP_HOST:
                continue
            self.seen.append(findings)
            if predicate(findings):
                return findings
        return None

    def events(self, name):
        self.wait(lambda r: False, timeout=0)
        return [r for r in self.seen if r.get("event") == name]

    def drain(self, seconds):
        self.wait(lambda r: False, timeout=seconds)


class Placements(threading.Thread):
    """Every position the mapped window shows from the start, read every few milliseconds."""

    def __init__(self, desktop: Desktop):
        super().__init__(daemon=True)
        self.desktop = desktop
        self.seen = []
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            w = self.desktop.main_window()
            g = self.desktop.geometry(w) if w else None
            if g and g[4] and (not self.seen or self.seen[-1] != g[:4]):
                self.seen.append(g[:4])
            time.sleep(0.01)


class NewWindows(threading.Thread):
    """Every window the window manager takes on besides the known ones while it runs (its client
    list followed with xprop -spy), with its title: a dialog shows here however briefly it stays."""

    def __init__(self, desktop: Desktop, known):
        super().__init__(daemon=True)
        self.desktop = desktop
        self.known = {int(w) for w in known}
        self.seen = {}
        self.proc = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=desktop.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def run(self):
        for line in self.proc.stdout:
            for w in re.findall(r"0x[0-9a-f]+", line):
                if int(w, 16) not in self.known and w not in self.seen:
                    self.seen[w] = self.desktop.run("xprop", "-id", w, "WM_NAME").strip()

    def stop(self):
        time.sleep(0.3)  # the last changes of the list
        self.proc.terminate()
        self.join(5)
        return self.seen


def user_close(desktop, window, how):
    """The user's close of a window through the window manager: its key binding (alt+F4) or a
    pager's _NET_CLOSE_WINDOW request (wmctrl -c)."""
    if how == "alt+F4":
        desktop.xdotool("windowactivate", "--sync", window)
        desktop.xdotool("key", "alt+F4")
    else:
        desktop.run("wmctrl", "-i", "-c", hex(int(window)), check=True)


def user_click(desktop, window, reports, at):
    """A click of the user's at a point of the window (client coordinates) that the page reports;
    the report, or None."""
    desktop.xdotool("windowactivate", "--sync", window)
    x, y = desktop.geometry(window)[:2]
    for _ in range(3):
        desktop.xdotool("mousemove", x + at[0], y + at[1])
        desktop.xdotool("click", 1)
        if clicked := reports.wait(lambda r: r.get("clicked"), 5):
            return clicked
    return None


def picture(desktop, window):
    """What the window shows, as raw pixels."""
    return subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"], env=desktop.env,
                          capture_output=True, timeout=20).stdout


def settle(read, done, timeout=5):
    """Reads until `done` holds of the reading or the time is up; the last reading."""
    deadline = time.monotonic() + timeout
    value = read()
    while not done(value) and time.monotonic() < deadline:
        time.sleep(0.05)
        value = read()
    return value


def expected_place():
    return ((SCREEN[0] - INNER[0]) // 2, (SCREEN[1] - INNER[1]) // 2)


def start(args, stand_in, workdir, desktop, name, page):
    stand_in.reset(Case(name, page, {}))
    browser = stand_in.browser_arguments(headless=False) + " --test-type"
    program = Program(args.program, workdir, name, browser, {"DISPLAY": desktop.display, "WAYLAND_DISPLAY": None})
    return program


def wait_window(desktop, program, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and program.proc.poll() is None:
        w = desktop.main_window()
        if w:
            g = desktop.geometry(w)
            if g and g[4]:
                return w
        time.sleep(0.05)
    return None


def ready_window(reports, desktop, program):
    """The program's shown window once its page has reported ready, or why there is none."""
    if not reports.wait(lambda r: r.get("ready"), 30):
        return None, "the page did not report"
    w = wait_window(desktop, program)
    return (w, None) if w else (None, "no window of class Quillvane was shown")


def frame_extents(desktop, window):
    return desktop.cardinals(window, "_NET_FRAME_EXTENTS")


def program_icon():
    """The program's 32-pixel icon as _NET_WM_ICON holds it: width, height, ARGB values."""
    raw = subprocess.run(["convert", str(ROOT / "icons" / "icon-32.png"), "rgba:-"], capture_output=True,
                         check=True, timeout=20).stdout
    values = [32, 32]
    for i in range(0, len(raw), 4):
        r, g, b, a = raw[i:i + 4]
        values.append(a << 24 | r << 16 | g << 8 | b)
    return values


def window_case(args, stand_in, workdir, desktop):
    """Frame, class, icon, title, first placement, drag, double press, limits, resize steps,
    close with a listener (and a reload of the page's own that is not held)."""
    placements = Placements(desktop)
    placements.start()
    program = start(args, stand_in, workdir, desktop, "desktop_window", "desktop.html")
    reports = Reports(stand_in)
    failures = []
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        reports.drain(0.7)  # the page's title change, the first events
        placements.done.set()
        placements.join()

        # Placed once, where it stays: centred on the work area.
        x0, y0 = expected_place()
        if placements.seen != [(x0, y0, INNER[0], INNER[1])]:
            failures.append(f"the window showed at {placements.seen}, expected only {(x0, y0, *INNER)}")

        # No frame, the program's class, icon and title.
        if frame_extents(desktop, w) != [0, 0, 0, 0]:
            failures.append(f"the window manager framed the window: extents {frame_extents(desktop, w)}")
        if '"quillvane", "Quillvane"' not in desktop.prop(w, "WM_CLASS"):
            failures.append(f"class: {desktop.prop(w, 'WM_CLASS').strip()}")
        for name in ("_NET_WM_NAME", "WM_NAME"):
            if '"Quillvane"' not in desktop.prop(w, name):
                failures.append(f"shown title after the page changed its <title>: {desktop.prop(w, name).strip()}")
        if "program specified minimum size: 380 by 500" not in desktop.prop(w, "WM_NORMAL_HINTS"):
            failures.append(f"size hints: {desktop.prop(w, 'WM_NORMAL_HINTS').strip()}")
        if desktop.cardinals(w, "_NET_WM_ICON") != program_icon():
            failures.append("_NET_WM_ICON does not hold the program's icon")

        # Press and drag on the drag region: the window follows by the drag's distance.
        x, y, width, height, _ = desktop.geometry(w)
        desktop.xdotool("mousemove", x + 200, y + 20)
        desktop.xdotool("mousedown", 1)
        time.sleep(1.0)  # the press reaches the shell through the page's bridge
        for step in range(1, 6):
            desktop.xdotool("mousemove", x + 200 + 30 * step, y + 20 + 20 * step)
            time.sleep(0.08)
        time.sleep(0.3)
        desktop.xdotool("mouseup", 1)
        moved = settle(lambda: desktop.geometry(w), lambda g: g[:2] == (x + 150, y + 100))
        if moved[:2] != (x + 150, y + 100):
            failures.append(f"dragged by (150, 100) from {(x, y)}: the window is at {moved[:2]}")
        reports.drain(0.3)
        moves = reports.events("shell://move")
        if not moves or moves[-1].get("payload") != {"x": x + 150, "y": y + 100}:
            failures.append(f"the last shell://move after the drag: {moves[-1:] or 'none'}")

        # A double press maximises; another restores.
        x, y = moved[:2]
        desktop.xdotool("mousemove", x + 200, y + 20)
        desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
        maximised = settle(lambda: desktop.geometry(w), lambda g: g[2:4] == SCREEN)
        if maximised[2:4] != SCREEN or "MAXIMIZED_VERT" not in desktop.prop(w, "_NET_WM_STATE"):
            failures.append(f"a double press did not maximise: {maximised}")
        time.sleep(0.8)  # past the double-click time, or the next presses count on as 3 and 4
        desktop.xdotool("mousemove", 200, 20)
        desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
        restored = settle(lambda: desktop.geometry(w), lambda g: g[:4] == (x, y, width, height))
        if restored[:4] != (x, y, width, height):
            failures.append(f"a second double press did not restore {(x, y, width, height)}: {restored}")

        # Sized below its minimum by another client: held at 380 by 500.
        desktop.xdotool("windowsize", w, 200, 200)
        time.sleep(0.5)
        if settle(lambda: desktop.geometry(w), lambda g: g[2:4] == MINIMUM)[2:4] != MINIMUM:
            failures.append(f"sized to 200 by 200, the window is {desktop.geometry(w)[2:4]}")

        # A resize drag of the window manager's (Alt + right button): one shell://resize for each
        # size the window took on the way.
        reports.drain(0.5)
        before = len(reports.events("shell://resize"))
        x, y, width, height, _ = desktop.geometry(w)
        px, py = x + width - 40, y + height - 40
        desktop.xdotool("mousemove", px, py)
        desktop.xdotool("keydown", "alt")
        desktop.xdotool("mousedown", 3)
        taken = []
        for step in range(1, 7):
            desktop.xdotool("mousemove", px + 25 * step, py + 15 * step)
            time.sleep(0.15)
            size = dict(zip(("width", "height"), desktop.geometry(w)[2:4]))
            if size != (taken[-1] if taken else {"width": width, "height": height}):
                taken.append(size)
        desktop.xdotool("mouseup", 3)
        desktop.xdotool("keyup", "alt")
        reports.drain(0.5)
        sizes = [r.get("payload") for r in reports.events("shell://resize")[before:]]
        if len(taken) < 4 or sizes != taken:
            failures.append(f"shell://resize during the resize drag: {sizes}, the window took {taken}")

        # Minimised and restored by the window manager: no move is reported.
        reports.drain(0.5)
        before = len(reports.events("shell://move"))
        place = desktop.geometry(w)[:2]
        desktop.xdotool("windowminimize", "--sync", w)
        time.sleep(0.5)
        desktop.xdotool("windowactivate", "--sync", w)
        reports.drain(0.8)
        if desktop.geometry(w)[:2] != place or reports.events("shell://move")[before:]:
            failures.append(f"minimised and restored: moves {reports.events('shell://move')[before:]}")

        # The user's close with a close-requested listener: the window stays, the page hears it.
        desktop.xdotool("windowactivate", "--sync", w)
        desktop.xdotool("key", "alt+F4")
        if not reports.wait(lambda r: r.get("event") == "shell://close-requested", 10):
            failures.append("the page heard no shell://close-requested after alt+F4")
        # The page then reloads itself: not held, not a close request.
        if not reports.wait(lambda r: r.get("ready") and r.get("reloaded"), 10):
            failures.append("the page's own reload after the close request did not happen")
        reports.drain(0.5)
        if len(reports.events("shell://close-requested")) != 1:
            failures.append(f"close requests heard: {len(reports.events('shell://close-requested'))}, expected 1")
        if program.proc.poll() is not None or not desktop.main_window():
            failures.append("the window went away although the page listens to shell://close-requested")
        return failures, program
    finally:
        placements.done.set()
        program.kill()


def busy_case(args, stand_in, workdir, desktop):
    """A start page that blocks its renderer for 3 s still gets its window fully on the screen;
    with no close-requested listener, the user's close ends the program with 0."""
    program = start(args, stand_in, workdir, desktop, "desktop_busy_start", "desktop_busy.html")
    reports = Reports(stand_in)
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        time.sleep(0.5)
        x, y, width, height, _ = desktop.geometry(w)
        failures = []
        if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
            failures.append(f"the window is not fully on the screen: {(x, y, width, height)}")
        if '"Quillvane"' not in desktop.prop(w, "_NET_WM_NAME"):
            failures.append(f"shown title: {desktop.prop(w, '_NET_WM_NAME').strip()}")
        desktop.xdotool("windowactivate", "--sync", w)
        desktop.xdotool("key", "alt+F4")
        failures += exits_with_zero(program)
        return failures, program
    finally:
        program.kill()


def close_unload_case(args, stand_in, workdir, desktop, name, how):
    """A page with a leave-page handler that the user has clicked in, and no close-requested
    listener: the user's close ends the program with 0, and no dialog of the engine's shows."""
    program = start(args, stand_in, workdir, desktop, name, "desktop_close_unload.html")
    reports = Reports(stand_in)
    spy = None
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        failures = []
        clicked = user_click(desktop, w, reports, (INNER[0] // 2, INNER[1] // 2))
        if not clicked or not clicked.get("hasBeenActive"):
            failures.append(f"the user's click did not reach the page: {clicked}")
        spy = NewWindows(desktop, [w])
        spy.start()
        time.sleep(0.3)
        user_close(desktop, w, how)
        failures += exits_with_zero(program)
        if shown := spy.stop():
            failures.append(f"windows shown on the user's close: {shown}")
        return failures, program
    finally:
        if spy:
            spy.proc.kill()
        program.kill()


def close_listener_case(args, stand_in, workdir, desktop):
    """A page with a close-requested listener and a leave-page handler of its own: a link the user
    clicks navigates once the user leaves through the engine's question (no close request is
    reported); on the next page (listener, leave-page handler, clicked in) the user's closes
    (alt+F4, then a pager's _NET_CLOSE_WINDOW) reach the listener, the window stays and shows no
    dialog."""
    program = start(args, stand_in, workdir, desktop, "desktop_close_listener", "desktop_close_listener.html")
    reports = Reports(stand_in)
    spy = None
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        failures = []
        desktop.xdotool("windowactivate", "--sync", w)
        x, y = desktop.geometry(w)[:2]
        desktop.xdotool("mousemove", x + 250, y + 150)  # the link's middle
        desktop.xdotool("click", 1)
        time.sleep(1.5)
        desktop.xdotool("key", "Return")  # leaves the page through the engine's question
        if not reports.wait(lambda r: r.get("ready") and r.get("page") == "next", 10):
            failures.append("the link the user clicked did not navigate")
        reports.drain(0.5)
        if reports.events("shell://close-requested"):
            failures.append(f"the click was reported as a close request: {reports.events('shell://close-requested')}")
        if failures:
            return failures, program

        clicked = user_click(desktop, w, reports, (INNER[0] // 2, INNER[1] // 2))
        if not clicked or not clicked.get("hasBeenActive"):
            failures.append(f"the user's click did not reach the next page: {clicked}")
        desktop.xdotool("mousemove", 5, 5)  # off the window: nothing in it changes by itself
        time.sleep(0.5)
        before = picture(desktop, w)
        spy = NewWindows(desktop, [w])
        spy.start()

        def closes_heard():
            return len([r for r in reports.events("shell://close-requested") if r.get("page") == "next"])

        for how in ("alt+F4", "wmctrl"):
            want = closes_heard() + 1
            user_close(desktop, w, how)
            if not reports.wait(lambda r: closes_heard() >= want, 10):
                failures.append(f"the next page heard no shell://close-requested after the user's close ({how})")
            for _ in range(5):
                if picture(desktop, w) != before:
                    failures.append(f"the window's picture changed on the user's close ({how}): a dialog")
                    break
                time.sleep(0.2)
        reports.drain(0.5)
        if program.proc.poll() is not None or not desktop.main_window():
            failures.append("the window went away although the page listens to shell://close-requested")
        if shown := spy.stop():
            failures.append(f"windows shown on the user's close: {shown}")
        return failures, program
    finally:
        if spy:
            spy.proc.kill()
        program.kill()


def missing_engine_case(args, stand_in, workdir, desktop):
    """Without the engine, a real dialog titled "Error" comes up on the desktop; once the user
    closes it the start-up fails."""
    stand_in.reset(None)
    program = Program(args.program, workdir, "desktop_missing_engine", stand_in.browser_arguments(),
                      {"DISPLAY": desktop.display, "WAYLAND_DISPLAY": None,
                       "WEBVIEW_BROWSER_EXECUTABLE": str(workdir / "no-such-engine")})
    try:
        dialog = None
        deadline = time.monotonic() + 20
        while not dialog and time.monotonic() < deadline and program.proc.poll() is None:
            found = desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Error$").split()
            dialog = found[0] if found else None
            time.sleep(0.1)
        if not dialog:
            return [f"no dialog titled Error came up (rc {program.proc.poll()})"], program
        if program.proc.poll() is not None:
            return ["the program ended while its dialog was up"], program
        desktop.xdotool("windowactivate", "--sync", dialog)
        desktop.xdotool("key", "alt+F4")  # closed through the window manager
        rc = program.wait(EXIT_TIMEOUT)
        want = "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"
        if rc in (None, 0) or want not in program.stderr():
            return [f"after the dialog: rc {rc}, stderr {program.stderr()[-300:]!r}"], program
        return [], program
    finally:
        program.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", action="append")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print(f"desktop e2e: skipped, missing {', '.join(missing)} (scripts/install-deps installs them)")
        return 0
    workdir = Path(tempfile.mkdtemp(prefix="qv-desktop-e2e-"))
    desktop = Desktop(workdir)
    stand_in = StandIn(workdir)
    runs = [
        ("desktop_window", lambda: window_case(args, stand_in, workdir, desktop)),
        ("desktop_busy_start", lambda: busy_case(args, stand_in, workdir, desktop)),
        ("desktop_missing_engine", lambda: missing_engine_case(args, stand_in, workdir, desktop)),
        ("desktop_close_unload_alt_f4", lambda: close_unload_case(args, stand_in, workdir, desktop,
                                                                  "desktop_close_unload_alt_f4", "alt+F4")),
        ("desktop_close_unload_net_close", lambda: close_unload_case(args, stand_in, workdir, desktop,
                                                                     "desktop_close_unload_net_close", "wmctrl")),
        ("desktop_close_listener", lambda: close_listener_case(args, stand_in, workdir, desktop)),
    ]
    if args.case:
        runs = [r for r in runs if r[0] in args.case]
    try:
        return run_cases(runs, stand_in, workdir, args.keep, "desktop e2e")
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
