#!/usr/bin/env python3
"""End-to-end cases of the main window on a real desktop: the real program, headful, in a virtual
X display (Xvfb) with a real window manager (openbox unless told), driven by real X input (XTest
through xdotool) and read back with the X tools (xprop, xwininfo).

    desktop_e2e.py --program build/quillvane [--wm NAME ...] [--case NAME ...] [--keep]

Uses the stand-in server and the program runner of run_e2e.py. Skips (exit 0, saying so) when
Xvfb, openbox or the X tools are missing.
"""

import argparse
import os
import queue
import re
import shutil
import signal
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
# How each window manager starts in the virtual display (xfwm4 reads its settings over a session
# bus of its own).
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "icewm": ["icewm"],
    "metacity": ["metacity"],
    "xfwm4": ["dbus-run-session", "xfwm4", "--compositor=off"],
    "fluxbox": ["fluxbox"],
    "mutter": ["mutter", "--x11", "--replace"],
}
# The resize edges at scale 1: bands 8 px wide outside the left, right and bottom edges, a band
# 4 px high inside the top edge, corners reaching 16 px along their edges.
EDGE_SIDE, EDGE_TOP, EDGE_CORNER = 8, 4, 16




class Desktop:
    """A virtual display with a window manager running in it."""

    def __init__(self, workdir: Path, manager="openbox"):
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        number = self.xvfb.stdout.readline().strip().decode()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.manager = manager
        home = workdir / f"home-{manager}"  # what a manager writes of its own stays here
        home.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=str(home))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.log = workdir / f"{manager}.txt"
        for _ in range(3):  # a window manager that ends at once is started again
            self.wm = subprocess.Popen(MANAGERS[manager], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=open(self.log, "ab"), start_new_session=True)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and self.wm.poll() is None:
                if "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
                    return
                time.sleep(0.05)
        self.stop()
        raise RuntimeError(f"{manager} did not start: {self.log.read_text(errors='replace')[-500:]}")

    def run(self, *argv, check=False):
        r = subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args], check=True)

    def stop(self):
        for p in (self.wm, self.xvfb):
            try:
                os.killpg(p.pid, signal.SIGTERM)  # the manager's helpers (a session bus) too
            except ProcessLookupError:
                pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(5)

    # ---- the program's window -------------------------------------------------------------

    def main_window(self):
        """The program's top-level window (class Quillvane, larger than the engine's leader)."""
        for w in self.run("xdotool", "search", "--class", "Quillvane").split():
            geometry = self.geometry(w)
            if geometry and geometry[2] > 100:
                return w
        return None

    def window_at(self, x, y):
        """The window under the point (x, y) as the pointer finds it; the pointer goes there."""
        self.xdotool("mousemove", x, y)
        m = re.search(r"WINDOW=(\d+)", self.run("xdotool", "getmouselocation", "--shell"))
        return int(m.group(1)) if m else None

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


def press_and_move(desktop, at, path, hold=1.0, pause=0.0):
    """Presses the primary button at `at`, moves through `path` at once (no pause unless given),
    holds the button for `hold` seconds and lets it go."""
    desktop.xdotool("mousemove", *at)
    steps = []
    for point in path:
        steps += ["mousemove", *point] + (["sleep", pause] if pause else [])
    desktop.xdotool("mousedown", 1, *steps)  # one run: the moves follow the press at once
    time.sleep(hold)
    desktop.xdotool("mouseup", 1)


def grab_point_case(args, stand_in, workdir, desktop):
    """A press on the drag region followed at once by a move: the window moves by exactly the
    pointer's travel, so the pressed point stays under the pointer; also from just below the top
    resize band."""
    program = start(args, stand_in, workdir, desktop, "desktop_grab_point", "desktop.html")
    reports = Reports(stand_in)
    failures = []
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        reports.drain(0.7)
        # A quick flick of 100 px.
        x, y = desktop.geometry(w)[:2]
        press_and_move(desktop, (x + 200, y + 20), [(x + 300, y + 20)], hold=2.0)  # long enough under load
        moved = settle(lambda: desktop.geometry(w), lambda g: g[:2] == (x + 100, y))
        if moved[:2] != (x + 100, y):
            failures.append(f"a flick of (100, 0) from {(x, y)} left the window at {moved[:2]}")
        # A drag that moves at once, in steps, pressed just below the top band.
        x, y = moved[:2]
        start_at = (x + 400, y + EDGE_TOP)
        press_and_move(desktop, start_at, [(start_at[0] + 30 * i, start_at[1] + 20 * i) for i in range(1, 6)],
                       pause=0.01)
        moved = settle(lambda: desktop.geometry(w), lambda g: g[:2] == (x + 150, y + 100))
        if moved[:2] != (x + 150, y + 100):
            failures.append(f"a drag of (150, 100) from just below the top band, from {(x, y)}, "
                            f"left the window at {moved[:2]}")
        return failures, program
    finally:
        program.kill()


def resize_edges_case(args, stand_in, workdir, desktop):
    """The window's own edges resize it through the window manager: right, bottom-right, left,
    top and bottom, each with its cursor's band; the minimum holds; no edges while maximised."""
    program = start(args, stand_in, workdir, desktop, "desktop_resize_edges", "desktop.html")
    reports = Reports(stand_in)
    failures = []
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        reports.drain(0.7)
        s, t = EDGE_SIDE // 2, EDGE_TOP // 2  # a point in the middle of a band

        def drag_edge(name, press, travel, want):
            """`want` maps the window's (x, y, width, height) before to the expected one after."""
            # A pause between two resizes, as a user's: mutter ignored a resize asked for within a
            # tenth of a second of the last one's end.
            time.sleep(0.5)
            before = desktop.geometry(w)[:4]
            to = (press[0] + travel[0], press[1] + travel[1])
            press_and_move(desktop, press, [((press[0] * (5 - i) + to[0] * i) // 5, (press[1] * (5 - i) + to[1] * i) // 5)
                                            for i in range(1, 6)], hold=0.4, pause=0.05)
            expected = want(*before)
            after = settle(lambda: desktop.geometry(w), lambda g: g[:4] == expected)[:4]
            if after != expected:
                failures.append(f"{name}: pressed at {press} and moved by {travel} from {before}: the window is "
                                f"{after}, expected {expected}")
            return after

        # Moved first by its drag region: the edges follow the window. Down, so that the top edge
        # has room to go up (a manager keeps a window's top on the screen).
        x, y = desktop.geometry(w)[:2]
        press_and_move(desktop, (x + 200, y + 20), [(x + 150, y + 60)], hold=0.6)
        settle(lambda: desktop.geometry(w), lambda g: g[:2] == (x - 50, y + 40))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("right edge", (x + width + s, y + height // 2), (60, 0), lambda x, y, w_, h: (x, y, w_ + 60, h))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("bottom-right corner", (x + width + s, y + height + s), (40, 30),
                  lambda x, y, w_, h: (x, y, w_ + 40, h + 30))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("left edge", (x - s, y + height // 2), (-50, 0), lambda x, y, w_, h: (x - 50, y, w_ + 50, h))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("top edge", (x + width // 2, y + t), (0, -40), lambda x, y, w_, h: (x, y - 40, w_, h + 40))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("bottom edge", (x + width // 2, y + height + s), (0, 25), lambda x, y, w_, h: (x, y, w_, h + 25))
        # The minimum holds: the right edge dragged far left, the bottom edge far up.
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("right edge past the minimum", (x + width + s, y + height // 2), (-(width - 200), 0),
                  lambda x, y, w_, h: (x, y, MINIMUM[0], h))
        x, y, width, height = desktop.geometry(w)[:4]
        drag_edge("bottom edge past the minimum", (x + width // 2, y + height + s), (0, -(height - 200)),
                  lambda x, y, w_, h: (x, y, w_, MINIMUM[1]))

        # The bands are the program's own windows, there while the window is restored and gone
        # while it is maximised (the page's drag region then reaches the screen's top).
        x, y, width, height = desktop.geometry(w)[:4]
        band = desktop.window_at(x + width // 2, y + t)
        if band in (None, int(w)) or (desktop.geometry(band) or (0, 0, 0, 0))[3] != EDGE_TOP:
            failures.append(f"no top band of height {EDGE_TOP} at the window's top: {band} "
                            f"{desktop.geometry(band) if band else None}")
        desktop.xdotool("windowactivate", "--sync", w)
        desktop.xdotool("mousemove", x + 200, y + 20)
        desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
        # Maximised to the work area, which a manager's panel may keep from the screen.
        state = settle(lambda: desktop.prop(w, "_NET_WM_STATE"), lambda s: "MAXIMIZED_VERT" in s and "MAXIMIZED_HORZ" in s)
        if "MAXIMIZED_VERT" not in state or "MAXIMIZED_HORZ" not in state:
            failures.append(f"a double press did not maximise: {desktop.geometry(w)}, {state.strip()}")
        else:
            time.sleep(0.3)
            under = desktop.window_at(SCREEN[0] // 2, t)
            if under == band or (desktop.geometry(under) or (0, 0, 0, 0))[3] == EDGE_TOP:
                failures.append(f"a band is still at the top of the maximised window: {under}")
            # Restored: the bands are back on its edges.
            time.sleep(0.8)  # past the double-click time
            desktop.xdotool("mousemove", 200, 20)
            desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
            restored = settle(lambda: desktop.geometry(w), lambda g: g[:4] == (x, y, width, height))[:4]
            time.sleep(0.3)
            if restored != (x, y, width, height) or desktop.window_at(x + width // 2, y + t) != band:
                failures.append(f"restored to {restored}: the top band is not back at its top")
        return failures, program
    finally:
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
    parser.add_argument("--wm", action="append", choices=sorted(MANAGERS),
                        help="window managers to run under (default openbox)")
    parser.add_argument("--case", action="append")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    managers = args.wm or ["openbox"]
    needed = TOOLS + [word for m in managers for word in MANAGERS[m] if not word.startswith("-")]
    missing = sorted({t for t in needed if not shutil.which(t)})
    if missing:
        print(f"desktop e2e: skipped, missing {', '.join(missing)} (scripts/install-deps installs them)")
        return 0
    workdir = Path(tempfile.mkdtemp(prefix="qv-desktop-e2e-"))
    stand_in = StandIn(workdir)
    # Cases that hold under every manager, and those written for openbox's own ways.
    every = [("desktop_grab_point", grab_point_case), ("desktop_resize_edges", resize_edges_case)]
    openbox_only = [
        ("desktop_window", window_case),
        ("desktop_busy_start", busy_case),
        ("desktop_missing_engine", missing_engine_case),
        ("desktop_close_unload_alt_f4",
         lambda *a: close_unload_case(*a, "desktop_close_unload_alt_f4", "alt+F4")),
        ("desktop_close_unload_net_close",
         lambda *a: close_unload_case(*a, "desktop_close_unload_net_close", "wmctrl")),
        ("desktop_close_listener", close_listener_case),
    ]
    desktops = {}

    def under(manager, case):
        def run():
            if manager not in desktops:
                for other in list(desktops):  # one display at a time
                    desktops.pop(other).stop()
                desktops[manager] = Desktop(workdir, manager)
            return case(args, stand_in, workdir, desktops[manager])
        return run

    runs = []
    for manager in managers:
        for name, case in (openbox_only if manager == "openbox" else []) + every:
            if not args.case or name in args.case:
                runs.append((name if manager == "openbox" else f"{name}[{manager}]", under(manager, case)))
    try:
        return run_cases(runs, stand_in, workdir, args.keep, "desktop e2e")
    finally:
        for desktop in desktops.values():
            desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
