#!/usr/bin/env python3
"""The program beside its anchors, one row per cost, printed, never asserted.

    anchor_bench.py --program build/quillvane --bare build/webview_bare
                    [--rows posted,http,idle,idle-headful,startup,startup-headful]
                    [--rounds 8] [--idle-rounds 4] [--idle-seconds 10] [--startup-rounds 12]
                    [--base-program other/quillvane]

Rows, each the program beside its anchor in the same run:
  posted            a posted-message call, sequential, beside the bare binding round trip (the bare
                    engine layer's page posts through window.ipc and is answered by one evaluated
                    script); also what sending costs the page, and CPU per call of the program's
                    process and of the engine's processes
  http              an HTTP call, sequential, beside the bare intercepted request
  idle              headless, the page loaded and quiet: wake-ups a second of the program's own
                    process and its CPU a minute, and the whole process tree's CPU a minute,
                    beside the bare engine layer on the same kind of page
  idle-headful      the same in a virtual display (Xvfb with openbox)
  startup           headless, from exec to the entry page's first request, beside Chromium alone
                    started with the same flags on the same URL
  startup-headful   the same in a virtual display
  page              headless, from exec to the entry page's first request, to its first script
                    running (with the bridge present, for the program) and to its load event,
                    beside Chromium alone; with --base-program, a second program beside them
                    (such as the last release), so that both are paired in the same rounds
  page-headful      the same in a virtual display

The machine is shared: every row runs program and anchor back to back, in alternating order
(A B, B A, ...), and gives the median of the per-round ratios with the median of the per-round
absolute differences beside it.
"""

import argparse
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_e2e import APP_HOST, Program, StandIn, wait_report  # noqa: E402
from cases import Case  # noqa: E402
from e2e_bench import (CSP_BLOCKING_BRIDGE, START_URL, chromium_alone_argv, first_request_after,  # noqa: E402
                       interleaved, quantile, spread)

TICK_NS = 1e9 / os.sysconf("SC_CLK_TCK")


# ---- what the kernel counts of a process and its tree -------------------------------------------

def threads(pid):
    try:
        return [int(t) for t in os.listdir(f"/proc/{pid}/task")]
    except OSError:
        return []


def wakeups(pid):
    """Context switches of every thread of the process: each is one sleep ended (or one preemption)."""
    total = 0
    for tid in threads(pid):
        try:
            for line in Path(f"/proc/{pid}/task/{tid}/status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ns(pid):
    """CPU time of every live thread of the process, in ns."""
    total = 0
    for tid in threads(pid):
        try:
            total += int(Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def tree(root):
    """The root and every process below it (by parent, or in its session: the engine's zygote
    children hang below the zygote)."""
    parents, sessions = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
        sessions[int(entry)] = int(fields[3])
    members = {root} | {pid for pid, sid in sessions.items() if sid == root}
    grew = True
    while grew:
        below = {pid for pid, ppid in parents.items() if ppid in members} - members
        grew = bool(below)
        members |= below
    return members


class Reading:
    """CPU of the root process and of its tree, and the root's wake-ups, at one moment."""

    def __init__(self, root):
        self.at = time.monotonic()
        self.wakeups = wakeups(root)
        self.root = cpu_ns(root)
        self.tree = {pid: cpu_ns(pid) for pid in tree(root)}

    def since(self, before):
        """(seconds, root wake-ups, root CPU ns, tree CPU ns) between `before` and this reading;
        a process that started in between counts whole."""
        tree_ns = sum(ns - before.tree.get(pid, 0) for pid, ns in self.tree.items())
        return self.at - before.at, self.wakeups - before.wakeups, self.root - before.root, tree_ns


# ---- a virtual display ---------------------------------------------------------------------------

class Display:
    """Xvfb on a free display number, with openbox in it."""

    def __init__(self, workdir):
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        number = self.xvfb.stdout.readline().strip().decode()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.env = {"DISPLAY": f":{number}", "WAYLAND_DISPLAY": None}
        env = dict(os.environ, DISPLAY=f":{number}")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True)
            if "window id" in r.stdout:
                return
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("openbox did not start")

    def stop(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


# ---- printing ------------------------------------------------------------------------------------

def paired(ours, base):
    return [(o, b) for o, b in zip(ours, base) if o is not None and b is not None]


def compare(label, ours, base, unit, digits, mark=None, scale=1.0):
    """One line: both medians, the median per-round ratio and the median per-round difference."""
    pairs = paired(ours, base)
    if not pairs:
        print(f"  {label}: no complete pair")
        return
    f = f"{{:.{digits}f}}"
    o = statistics.median(p[0] for p in pairs) * scale
    b = statistics.median(p[1] for p in pairs) * scale
    diffs = [(p[0] - p[1]) * scale for p in pairs]
    ratios = [p[0] / p[1] for p in pairs if p[1] > 0]
    ratio = (f"x{statistics.median(ratios):.2f} (p25-p75 x{quantile(ratios, .25):.2f}-x{quantile(ratios, .75):.2f})"
             if ratios else "x- (anchor at 0)")
    verdict = ""
    if mark is not None and ratios:
        verdict = f"; mark x{mark:.2f}: {'met' if statistics.median(ratios) <= mark else 'missed'}"
    print(f"  {label}: program {f.format(o)} {unit}, anchor {f.format(b)} {unit}; {ratio}, difference "
          f"{'+' if statistics.median(diffs) >= 0 else ''}{f.format(statistics.median(diffs))} {unit} "
          f"(p25-p75 {f.format(quantile(diffs, .25))} to {f.format(quantile(diffs, .75))}); "
          f"{len(pairs)} paired rounds{verdict}")


def series(results, who, key):
    return [r[key] if r and key in r else None for r in results[who]]


# ---- rows ----------------------------------------------------------------------------------------

def call_row(args, stand_in, workdir, transport):
    """Sequential calls over one transport; the program and the bare layer on the bench page."""
    headers = CSP_BLOCKING_BRIDGE if transport == "posted" else {}
    argvs = {"program": [args.program], "anchor": [args.bare, START_URL]}

    def run_one(who, r):
        stand_in.reset(Case("bench", "bench.html", {}, headers=headers))
        run = Program(argvs[who], workdir, f"{transport}-{who}-{r}", stand_in.browser_arguments())
        try:
            start = None
            deadline = time.monotonic() + 60
            while start is None and time.monotonic() < deadline and run.proc.poll() is None:
                try:
                    _, _, path = stand_in.requests.get(timeout=0.02)
                except queue.Empty:
                    continue
                if path.startswith("/mark-calls"):
                    start = Reading(run.proc.pid)
            findings, problem = wait_report(stand_in, run, APP_HOST, timeout=120)
            end = Reading(run.proc.pid)
        finally:
            run.kill()
        if problem or not findings or "sequentialMsPerCall" not in findings or start is None:
            print(f"    {transport} {who}: {problem or findings}", file=sys.stderr)
            return None
        _, _, own_ns, tree_ns = end.since(start)
        calls = findings["calls"]
        return {"sequential": statistics.median(findings["sequentialMsPerCall"]) * 1000,
                "send": statistics.median(findings["sendMsPerCall"]) * 1000,
                "own cpu": own_ns / calls / 1000, "engine cpu": (tree_ns - own_ns) / calls / 1000}

    print(f"  {transport}: {args.rounds} rounds", file=sys.stderr)
    return interleaved(args.rounds, ["program", "anchor"], run_one)


def print_call_row(transport, results, mark):
    name = {"posted": "posted-message call", "http": "HTTP call"}[transport]
    anchor = {"posted": "bare binding round trip", "http": "bare intercepted request"}[transport]
    print(f"{name}, sequential, vs the {anchor}")
    compare("round trip", series(results, "program", "sequential"), series(results, "anchor", "sequential"),
            "us/call", 1, mark)
    compare("the page's send", series(results, "program", "send"), series(results, "anchor", "send"), "us/call", 2)
    compare("CPU of the program's process (anchor: the bare layer's)", series(results, "program", "own cpu"),
            series(results, "anchor", "own cpu"), "us/call", 1)
    compare("CPU of the engine's processes", series(results, "program", "engine cpu"),
            series(results, "anchor", "engine cpu"), "us/call", 1)


def idle_row(args, stand_in, workdir, display):
    """The page loaded and quiet: what the program and the bare layer cost while nothing happens."""
    label = "headful" if display else "headless"
    argvs = {"program": [args.program], "anchor": [args.bare, START_URL]}
    env = display.env if display else None

    def run_one(who, r):
        stand_in.reset(Case("idle", "idle.html", {}))
        run = Program(argvs[who], workdir, f"idle-{label}-{who}-{r}",
                      stand_in.browser_arguments(headless=display is None), env)
        try:
            findings, problem = wait_report(stand_in, run, APP_HOST)
            if problem:
                print(f"    idle {who}: {problem}", file=sys.stderr)
                return None
            time.sleep(args.idle_settle)  # the engine's own start-up work ends
            before = Reading(run.proc.pid)
            time.sleep(args.idle_seconds)
            seconds, woke, own_ns, tree_ns = Reading(run.proc.pid).since(before)
        finally:
            run.kill()
        return {"wakeups": woke / seconds, "own cpu": own_ns / 1e6 * 60 / seconds,
                "tree cpu": tree_ns / 1e6 * 60 / seconds}

    print(f"  idle {label}: {args.idle_rounds} rounds of {args.idle_seconds:g} s", file=sys.stderr)
    return interleaved(args.idle_rounds, ["program", "anchor"], run_one)


def print_idle_row(label, results):
    print(f"idle with the page loaded, {label}, vs the bare engine layer")
    compare("wake-ups of the program's process", series(results, "program", "wakeups"),
            series(results, "anchor", "wakeups"), "/s", 2)
    compare("CPU of the program's process", series(results, "program", "own cpu"),
            series(results, "anchor", "own cpu"), "ms/min", 1)
    compare("CPU of the whole process tree", series(results, "program", "tree cpu"),
            series(results, "anchor", "tree cpu"), "ms/min", 1, 1.1)


def startup_row(args, stand_in, workdir, display):
    label = "headful" if display else "headless"
    browser_args = stand_in.browser_arguments(headless=display is None)
    env = display.env if display else None

    def run_one(who, r):
        stand_in.reset(Case("start", "idle.html", {}))
        name = f"start-{label}-{who.split()[0]}-{r}"
        argv = [args.program] if who == "program" else chromium_alone_argv(args.bare, browser_args,
                                                                            workdir / name / "profile")
        run = Program(argv, workdir, name, browser_args, env)
        try:
            took = first_request_after(stand_in, run.started, run)
        finally:
            run.kill()
        return None if took is None else {"ms": took * 1000}

    print(f"  start-up {label}: {args.startup_rounds} rounds", file=sys.stderr)
    return interleaved(args.startup_rounds, ["program", "chromium alone"], run_one)


def print_startup_row(label, results):
    print(f"start-up, {label}, from exec to the entry page's first request, vs Chromium alone")
    for who in results:
        ok = [r["ms"] for r in results[who] if r]
        if ok:
            print(f"    {who:15} {spread(ok, 'ms', 0)}")
    compare("start-up", series(results, "program", "ms"), series(results, "chromium alone", "ms"), "ms", 0, 1.05)


def page_row(args, stand_in, workdir, display):
    """Start-up as far as the page: its first request, its first script and its load event."""
    label = "headful" if display else "headless"
    browser_args = stand_in.browser_arguments(headless=display is None)
    env = display.env if display else None
    contenders = ["program", "chromium alone"] + (["base program"] if args.base_program else [])

    def run_one(who, r):
        stand_in.reset(Case("start", "start_marks.html", {}))
        name = f"page-{label}-{who.split()[0]}-{r}"
        argv = {"program": [args.program], "base program": [args.base_program]}.get(who) or chromium_alone_argv(
            args.bare, browser_args, workdir / name / "profile")
        wall = time.time()
        run = Program(argv, workdir, name, browser_args, env)
        try:
            took = first_request_after(stand_in, run.started, run)
            findings, problem = wait_report(stand_in, run, APP_HOST, timeout=60)
        finally:
            run.kill()
        if took is None or problem or "loadAt" not in findings:
            print(f"    page {who}: {problem or findings}", file=sys.stderr)
            return None
        if who != "chromium alone" and not findings.get("bridge"):
            print(f"    page {who}: the first script ran without the bridge", file=sys.stderr)
        return {"request": took * 1000, "script": findings["firstScriptAt"] - wall * 1000,
                "load": findings["loadAt"] - wall * 1000, "bridge": bool(findings.get("bridge"))}

    print(f"  page {label}: {args.startup_rounds} rounds", file=sys.stderr)
    return interleaved(args.startup_rounds, contenders, run_one)


def print_page_row(label, results):
    print(f"start-up, {label}, from exec to the entry page's first request, first script and load event")
    for who in results:
        ok = [r for r in results[who] if r]
        if ok:
            bridged = sum(r["bridge"] for r in ok)
            print(f"    {who:15} request {spread([r['request'] for r in ok], 'ms', 0)}")
            print(f"    {'':15} script  {spread([r['script'] for r in ok], 'ms', 0)}; bridge in {bridged} of {len(ok)}")
            print(f"    {'':15} load    {spread([r['load'] for r in ok], 'ms', 0)}")
    for anchor in [w for w in results if w != "program"]:
        for key, what in (("request", "first request"), ("script", "first script"), ("load", "load event")):
            compare(f"{what} vs {anchor}", series(results, "program", key), series(results, anchor, key), "ms", 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rows", default="posted,http,idle,idle-headful,startup,startup-headful")
    parser.add_argument("--rounds", type=int, default=8, help="rounds of the call rows")
    parser.add_argument("--idle-rounds", type=int, default=4)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--idle-settle", type=float, default=3, help="seconds after the page's report")
    parser.add_argument("--startup-rounds", type=int, default=12)
    parser.add_argument("--base-program", help="a second program for the page rows, paired with the first")
    args = parser.parse_args()
    rows = args.rows.split(",")
    workdir = Path(tempfile.mkdtemp(prefix="qv-anchor-"))
    stand_in = StandIn(workdir)
    display = None
    printed = []
    try:
        load = os.getloadavg()
        print(f"machine: {os.cpu_count()} processors, load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
        if any(r.endswith("headful") for r in rows):
            display = Display(workdir)
        for row in rows:
            if row in ("posted", "http"):
                results = call_row(args, stand_in, workdir, row)
                printed.append(lambda row=row, results=results: print_call_row(
                    row, results, 1.15 if row == "posted" else 1.05))
            elif row in ("idle", "idle-headful"):
                results = idle_row(args, stand_in, workdir, display if row == "idle-headful" else None)
                label = "headful" if row == "idle-headful" else "headless"
                printed.append(lambda label=label, results=results: print_idle_row(label, results))
            elif row in ("startup", "startup-headful"):
                results = startup_row(args, stand_in, workdir, display if row == "startup-headful" else None)
                label = "headful" if row == "startup-headful" else "headless"
                printed.append(lambda label=label, results=results: print_startup_row(label, results))
            elif row in ("page", "page-headful"):
                results = page_row(args, stand_in, workdir, display if row == "page-headful" else None)
                label = "headful" if row == "page-headful" else "headless"
                printed.append(lambda label=label, results=results: print_page_row(label, results))
            else:
                print(f"unknown row {row}", file=sys.stderr)
        load = os.getloadavg()
        print(f"load average at the end {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
        for show in printed:
            show()
    finally:
        if display:
            display.stop()
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
