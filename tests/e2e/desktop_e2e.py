#!/usr/bin/env python3
"""End-to-end cases of the main window on real desktops: the real program, headful, in virtual X
displays (Xvfb, and Xephyr for two Xinerama heads) under a table of real window managers, driven
by real X input (XTest through xdotool) and read back with the X tools (xprop, xwininfo, xrandr).

    desktop_e2e.py --program build/quillvane [--case NAME ...] [--manager NAME ...] [--jobs N] [--keep]

Every manager runs in its own display; groups of cases run side by side (--jobs, default 3).
Uses the stand-in server and the program runner of run_e2e.py. Skips (exit 0, saying so) when
Xvfb or the X tools are missing; a manager that is not installed is reported and left out.
"""

import argparse
import concurrent.futures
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
from run_e2e import APP_HOST, EXIT_TIMEOUT, Program, StandIn, exits_with_zero  # noqa: E402

SCREEN = (1920, 1080)
INNER = (1320, 840)  # the window's client area, logical pixels
MINIMUM = (380, 500)
TOOLS = ["Xvfb", "xdotool", "xprop", "xwininfo", "convert", "zenity", "wmctrl"]

# The window managers, each as it starts in a display of its own (managers that talk to a session
# bus get one of their own), and whether it lets a drag take the window past the screen's edge:
# mutter, metacity and icewm keep every move that a client asks for on the screen, whoever asks,
# and the engine holds the pointer from the press, so their own move cannot be started.
MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], True),
    "mutter": (["dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"], False),
    "icewm": (["icewm"], False),
    "metacity": (["metacity", "--sm-disable"], False),
    "xfwm4": (["dbus-run-session", "--", "xfwm4", "--sm-client-disable"], True),
    "fluxbox": (["fluxbox"], True),
}
# The resize edges at scale 1: bands 8 px wide outside the left, right and bottom edges, a band
# 4 px high inside the top edge, corners reaching 16 px along their edges.
EDGE_SIDE, EDGE_TOP, EDGE_CORNER = 8, 4, 16


def manager_binary(manager):
    argv = MANAGERS[manager][0]
    return argv[2] if argv[0] == "dbus-run-session" else argv[0]


def start_server(argv, env=None):
    """An X server started with -displayfd; (process, display name)."""
    proc = subprocess.Popen(argv + ["-displayfd", "1", "-nolisten", "tcp", "-noreset"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    number = proc.stdout.readline().strip().decode()
    if not number:
        proc.kill()
        raise RuntimeError(f"{argv[0]} did not start")
    return proc, f":{number}"


class Desktop:
    """A virtual display with a window manager running in it.

    `screen` is the X screen's size; `resources` the RESOURCE_MANAGER text (Xft.dpi); `heads`
    puts two Xinerama heads of that size side by side in Xephyr; `monitors` sets RandR monitors
    ((name, x, width, primary), ...) on the screen."""

    def __init__(self, workdir: Path, manager="openbox", screen=SCREEN, resources=None, heads=None, monitors=None):
        self.manager = manager
        self.procs = []
        try:
            self._start(workdir, screen, resources, heads, monitors)
        except Exception:
            self.stop()
            raise

    def _start(self, workdir, screen, resources, heads, monitors):
        outer = (heads * screen[0], screen[1]) if heads else screen
        xvfb, display = start_server(["Xvfb", "-screen", "0", f"{outer[0]}x{outer[1]}x24"])
        self.procs.append(xvfb)
        if heads:
            screens = []
            for _ in range(heads):
                screens += ["-screen", f"{screen[0]}x{screen[1]}"]
            xephyr, display = start_server(["Xephyr", *screens, "+xinerama"], dict(os.environ, DISPLAY=display))
            self.procs.append(xephyr)
        self.display = display
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        if resources:
            self.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources, check=True)
        for name, x, width, primary in monitors or []:
            self.run("xrandr", "--setmonitor", ("*" if primary else "") + name,
                     f"{width}/{width // 4}x{screen[1]}/{screen[1] // 4}+{x}+0", "none", check=True)
        if monitors:
            self.run("xrandr", "--delmonitor", "screen")
        self.log = workdir / f"{self.manager}-{display[1:]}.txt"
        for _ in range(3):  # a window manager that ends at once is started again
            wm = subprocess.Popen(MANAGERS[self.manager][0], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=open(self.log, "ab"), start_new_session=True)
            self.procs.insert(0, wm)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and wm.poll() is None:
                if "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK") and self.work_area():
                    time.sleep(0.3)  # its panels and work area settle
                    return
                time.sleep(0.05)
        raise RuntimeError(f"{self.manager} did not start: {self.log.read_text(errors='replace')[-500:]}")

    def run(self, *argv, check=False):
        r = subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args], check=True)

    def stop(self):
        for p in self.procs:
            try:
                os.killpg(p.pid, 15)
            except ProcessLookupError:
                pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, 9)
                p.wait(5)

    def work_area(self):
        values = self.cardinals("root", "_NET_WORKAREA")
        return tuple(values[:4]) if len(values) >= 4 else None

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

    def top_level(self, window):
        """The window's ancestor that is a child of the root: the manager's frame, or the window."""
        w = str(window)
        for _ in range(8):
            text = self.run("xwininfo", "-tree", "-id", w)
            root = re.search(r"Root window id: (0x[0-9a-f]+)", text)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", text)
            if not root or not parent or parent.group(1) == root.group(1):
                return w
            w = parent.group(1)
        return w

    def prop(self, window, name):
        return self.run("xprop", *(["-root"] if window == "root" else ["-id", str(window)]), name)

    def cardinals(self, window, name):
        where = ["-root"] if window == "root" else ["-id", str(window)]
        text = self.run("xprop", "-notype", *where, "32c", name)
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


def expected_place(desktop=None, size=INNER, monitor=(0, 0, *SCREEN)):
    """The client area's top-left corner centred on the monitor's part of the work area."""
    work = desktop.work_area() if desktop else None
    x, y, w, h = monitor
    if work:
        left, top = max(x, work[0]), max(y, work[1])
        right, bottom = min(x + w, work[0] + work[2]), min(y + h, work[1] + work[3])
        if right > left and bottom > top:
            x, y, w, h = left, top, right - left, bottom - top
    return (x + int((w - size[0]) / 2), y + int((h - size[1]) / 2))


def start(args, stand_in, workdir, desktop, name, page, env=None, browser_extra=""):
    stand_in.reset(Case(name, page, {}))
    browser = stand_in.browser_arguments(headless=False) + " --test-type " + browser_extra
    program = Program(args.program, workdir, name, browser,
                      {"DISPLAY": desktop.display, "WAYLAND_DISPLAY": None, **(env or {})})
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
        x0, y0 = expected_place(desktop)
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


def clicked_in(desktop, w, reports, page):
    """A user's click in the middle of the window, so that the page has been active; the failure
    when the click did not reach it."""
    clicked = user_click(desktop, w, reports, (INNER[0] // 2, INNER[1] // 2))
    if not clicked or not clicked.get("hasBeenActive"):
        return [f"the user's click did not reach {page}: {clicked}"]
    return []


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
        failures += clicked_in(desktop, w, reports, "the page")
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

        failures += clicked_in(desktop, w, reports, "the next page")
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


def look_failures(desktop, w, minimum=MINIMUM):
    """No frame, the program's class, title, icon and minimum size on the window."""
    failures = []
    g = desktop.geometry(w)
    top = desktop.top_level(w)
    if top != w and desktop.geometry(top)[:4] != g[:4]:
        failures.append(f"the window manager framed the window: frame {desktop.geometry(top)[:4]}, client {g[:4]}")
    if '"quillvane", "Quillvane"' not in desktop.prop(w, "WM_CLASS"):
        failures.append(f"class: {desktop.prop(w, 'WM_CLASS').strip()}")
    for name in ("_NET_WM_NAME", "WM_NAME"):
        if '"Quillvane"' not in desktop.prop(w, name):
            failures.append(f"shown title after the page changed its <title>: {desktop.prop(w, name).strip()}")
    hints = desktop.prop(w, "WM_NORMAL_HINTS")
    if f"program specified minimum size: {minimum[0]} by {minimum[1]}" not in hints:
        failures.append(f"size hints (minimum {minimum}): {hints.strip()}")
    if desktop.cardinals(w, "_NET_WM_ICON") != program_icon():
        failures.append("_NET_WM_ICON does not hold the program's icon")
    return failures


def drag(desktop, w, travel, steps=5):
    """Presses on the drag region, moves the pointer by `travel` in steps and releases; the
    window's client area before and after, once it settled."""
    x, y, width, height, _ = desktop.geometry(w)
    px, py = x + 200, y + 20
    desktop.xdotool("mousemove", px, py)
    desktop.xdotool("mousedown", 1)
    time.sleep(1.0)  # the press reaches the shell through the page's bridge
    for step in range(1, steps + 1):
        desktop.xdotool("mousemove", px + travel[0] * step // steps, py + travel[1] * step // steps)
        time.sleep(0.08)
    time.sleep(0.3)
    desktop.xdotool("mouseup", 1)
    want = (x + travel[0], y + travel[1], width, height)
    after = settle(lambda: desktop.geometry(w)[:4], lambda g: g == want)
    return (x, y, width, height), after


def placed_case(args, workdir, desktop, name, inner=INNER, minimum=MINIMUM, monitor=(0, 0, *SCREEN), env=None,
                drags=(), browser_extra="", from_first_frame=True):
    """The window from its first frame (or, where the engine's scale is known only once it
    answers, once settled): no frame, the exact client size centred on the primary monitor's part
    of the work area, the program's class, icon, title and minimum; then drags that move it by
    exactly the pointer's travel and never resize it."""
    (workdir / name).mkdir(parents=True, exist_ok=True)
    stand_in = StandIn(workdir / name)
    placements = Placements(desktop)
    placements.start()
    program = start(args, stand_in, workdir, desktop, name, "desktop.html", env, browser_extra)
    reports = Reports(stand_in)
    failures = []
    try:
        w, failure = ready_window(reports, desktop, program)
        if failure:
            return [failure], program
        reports.drain(0.7)  # the page's title change, the first events
        placements.done.set()
        placements.join()
        want = (*expected_place(desktop, inner, monitor), *inner)
        if from_first_frame and placements.seen != [want]:
            failures.append(f"the window showed at {placements.seen}, expected only {want}")
        settled = settle(lambda: desktop.geometry(w)[:4], lambda g: g == want)
        if not from_first_frame and settled != want:
            failures.append(f"the window settled at {settled}, expected {want}")
        failures += look_failures(desktop, w, minimum)
        for travel in drags:
            before, after = drag(desktop, w, travel)
            moved = (before[0] + travel[0], before[1] + travel[1], *before[2:])
            if after != moved:
                failures.append(f"dragged by {travel} from {before}: the window is at {after}, expected {moved}")
                break
        return failures, program
    finally:
        placements.done.set()
        program.kill()
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()


def scaled(size, scale):
    return tuple(int(v * scale + 0.5) for v in size)


# Scales: the screen is large enough for the window at 2.
SCALE_SCREEN = (3200, 1800)
SCALES = {
    "desktop_scale_144dpi": (1.5, "Xft.dpi:\t144\n", {}, ""),
    "desktop_scale_120dpi": (1.25, "Xft.dpi:\t120\n", {}, ""),
    "desktop_scale_gdk_2": (2.0, None, {"GDK_SCALE": "2"}, ""),
    # A factor forced on the engine, which the desktop's settings do not tell: the engine's answer
    # decides, once it gives one.
    "desktop_scale_forced_1_5": (1.5, None, {}, "--force-device-scale-factor=1.5"),
}
FOUR_DRAGS = ((37, 23), (-61, 17), (45, -31), (-9, 44))


def scale_case(args, workdir, name):
    scale, resources, env, forced = SCALES[name]
    desktop = Desktop(workdir, "openbox", SCALE_SCREEN, resources=resources)
    try:
        return placed_case(args, workdir, desktop, name, scaled(INNER, scale), scaled(MINIMUM, scale),
                           (0, 0, *SCALE_SCREEN), env, FOUR_DRAGS, forced, from_first_frame=not forced)
    finally:
        desktop.stop()


def two_heads_case(args, workdir, name):
    """Two Xinerama heads (Xephyr): centred on the first."""
    desktop = Desktop(workdir, "openbox", SCREEN, heads=2)
    try:
        return placed_case(args, workdir, desktop, name, monitor=(0, 0, *SCREEN), drags=())
    finally:
        desktop.stop()


def primary_right_case(args, workdir, name):
    """Two RandR monitors with the primary on the right: centred on it."""
    wide = (2 * SCREEN[0], SCREEN[1])
    desktop = Desktop(workdir, "openbox", wide, monitors=(("left", 0, SCREEN[0], False),
                                                          ("right", SCREEN[0], SCREEN[0], True)))
    try:
        return placed_case(args, workdir, desktop, name, monitor=(SCREEN[0], 0, *SCREEN), drags=())
    finally:
        desktop.stop()


def manager_case(args, workdir, manager):
    """One manager of the table: the window's look and place from its first frame, and drags that
    move it by exactly the pointer's travel (past the screen's left edge where the manager lets
    it)."""
    desktop = Desktop(workdir, manager)
    drags = ((-250, 60), (-230, 0)) if MANAGERS[manager][1] else ((-250, 60), (180, -40))
    try:
        return placed_case(args, workdir, desktop, f"desktop_{manager}", drags=drags)
    finally:
        desktop.stop()


# Cases that share one openbox desktop, in order, group by group.
OPENBOX_GROUPS = [
    [("desktop_window", window_case), ("desktop_busy_start", busy_case),
     ("desktop_missing_engine", missing_engine_case)],
    [("desktop_close_unload_alt_f4",
      lambda *a: close_unload_case(*a, "desktop_close_unload_alt_f4", "alt+F4")),
     ("desktop_close_unload_net_close",
      lambda *a: close_unload_case(*a, "desktop_close_unload_net_close", "wmctrl")),
     ("desktop_close_listener", close_listener_case)],
]


# The cases that hold under every manager, each manager's on a desktop of their own. A manager
# that does not offer what a case needs is named here with why, and its README entry.
INPUT_CASES = [("desktop_grab_point", grab_point_case), ("desktop_resize_edges", resize_edges_case)]
skipped = {}  # case name: {manager: why}


def openbox_cases(args, workdir, runs, manager="openbox"):
    """Cases of one group on a desktop of their own (openbox unless told), in order."""
    desktop = Desktop(workdir, manager)
    folder = workdir / f"{manager}-{runs[0][0]}"
    folder.mkdir(parents=True, exist_ok=True)
    stand_in = StandIn(folder)
    try:
        for name, run in runs:
            yield name, lambda run=run: run(args, stand_in, folder, desktop)  # a profile of the group's own
    finally:
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()
        desktop.stop()


def run_case(name, run):
    started = time.monotonic()
    try:
        failures, program = run()
    except Exception as e:  # a fault of the harness is a failed case, not a hang
        failures, program = [f"harness error: {e!r}"], None
    lines = [f"{'FAIL' if failures else 'ok  '} {name} ({time.monotonic() - started:.1f}s)"]
    lines += [f"     {f}" for f in failures]
    if failures and program is not None:
        tail = program.stderr()[-1500:]
        if tail.strip():
            lines.append("     program stderr (tail):\n" + "\n".join("       " + l for l in tail.splitlines()))
    return not failures, lines


def run_group(group, retried=False):
    """Runs the cases of one group in order; their (passed, lines). A case of a group that has a
    desktop of its own (`retried`) runs once more after a failure: on a loaded machine a manager
    can publish its work area, or the engine settle its scale, after the first frame. A fault of
    the program fails both runs; the first run's lines are kept either way."""
    results = []
    for name, run in group():
        ok, lines = run_case(name, run)
        if not ok and retried:
            ok, again = run_case(name, run)
            lines = lines + ["     run again:"] + ["  " + line for line in again]
        results.append((ok, lines))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", action="append")
    parser.add_argument("--manager", action="append")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print(f"desktop e2e: skipped, missing {', '.join(missing)} (scripts/install-deps installs them)")
        return 0
    managers = [m for m in MANAGERS if not args.manager or m in args.manager]
    absent = [m for m in managers if not shutil.which(manager_binary(m))]
    if absent:
        print(f"desktop e2e: left out, not installed: {', '.join(absent)} (scripts/install-deps installs them)")
    workdir = Path(tempfile.mkdtemp(prefix="qv-desktop-e2e-"))
    wanted = lambda name: not args.case or name in args.case  # noqa: E731

    def single(name, run):
        group = lambda: [(name, run)] if wanted(name) else []  # noqa: E731
        group.retried = True
        return group

    groups = [single(f"desktop_{m}", lambda m=m: manager_case(args, workdir, m)) for m in managers if m not in absent]
    for m in managers:
        if m in absent:
            continue
        runs = [(name if m == "openbox" else f"{name}[{m}]", case) for name, case in INPUT_CASES
                if m not in skipped.get(name, ())]
        for name, _ in INPUT_CASES:
            if m in skipped.get(name, {}) and wanted(name):
                print(f"skip {name}[{m}]: {skipped[name][m]}")
        if any(wanted(n) or wanted(n.split("[")[0]) for n, _ in runs):
            groups.append(lambda runs=runs, m=m: ((n, r) for n, r in openbox_cases(args, workdir, runs, m)
                                                  if wanted(n) or wanted(n.split("[")[0])))
    if "openbox" in managers and "openbox" not in absent:
        for runs in OPENBOX_GROUPS:
            if any(wanted(n) for n, _ in runs):
                groups.append(lambda runs=runs: ((n, r) for n, r in openbox_cases(args, workdir, runs) if wanted(n)))
        groups += [single(name, lambda name=name: scale_case(args, workdir, name)) for name in SCALES]
        groups.append(single("desktop_two_heads", lambda: two_heads_case(args, workdir, "desktop_two_heads")))
        groups.append(single("desktop_primary_right",
                             lambda: primary_right_case(args, workdir, "desktop_primary_right")))
    passed = failed = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for results in pool.map(lambda g: run_group(g, getattr(g, "retried", False)), groups):
            for ok, lines in results:
                passed += ok
                failed += not ok
                print("\n".join(lines))
                sys.stdout.flush()
    if args.keep:
        print(f"work folder: {workdir}")
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"desktop e2e: {passed} passed, {failed} failed in {time.monotonic() - started:.0f}s")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
