#!/usr/bin/env python3
"""A storm of concurrent bridge calls from a freshly loaded page, watched from outside.

    storm_bench.py --program build/quillvane [--bare build/webview_bare] [--calls 20000]
                   [--runs 2] [--command apple] [--limit 300] [--stall 10]

The page (tests/e2e/fixtures/storm.html) fires --calls invokes at once as soon as it has loaded,
and sends a progress beacon to the stand-in every 250 ms. Every second the runner samples:
  - the page's progress (calls settled, from the latest beacon) and the beacons that arrived;
  - the program: CPU, the state and kernel wait of its main thread, and the bytes it read from
    and wrote to the engine's pipe (/proc/<pid>/io), which is what it has been told and has
    answered;
  - the engine's processes by kind (browser, renderer, network service, gpu, ...) and their CPU.
A run whose page makes no progress for --stall seconds is reported as a stall, with that evidence.
The run ends when the page reports (how the calls ended, and whether the next call after the storm
was answered) or at --limit seconds. With --bare, each run is repeated on the bare engine layer,
which answers every bridge request at once with no shell work, to tell the engine's part from the
program's. Figures are printed, never asserted.
"""

import argparse
import json
import os
import queue
import shutil
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from run_e2e import APP_HOST, Program, StandIn  # noqa: E402
from cases import Case  # noqa: E402

START_URL = f"https://{APP_HOST}/beta/?desktop=1"
TICK = os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        return Path(path).read_text()
    except OSError:
        return None


def cpu_ticks(pid):
    stat = read(f"/proc/{pid}/stat")
    if not stat:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def main_thread_state(pid):
    stat = read(f"/proc/{pid}/stat")
    if not stat:
        return "gone"
    state = stat[stat.rindex(")") + 2:].split()[0]
    wchan = (read(f"/proc/{pid}/wchan") or "?").strip() or "-"
    return f"{state}/{wchan}"


def io_bytes(pid):
    io = read(f"/proc/{pid}/io")
    if not io:
        return None, None
    values = dict(line.split(": ") for line in io.splitlines() if ": " in line)
    return int(values.get("rchar", 0)), int(values.get("wchar", 0))


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        stat = read(entry / "stat")
        if not stat:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def kind(pid):
    # A forked engine process rewrites its command line into one text with blanks between.
    cmdline = (read(f"/proc/{pid}/cmdline") or "").replace("\0", " ").split()
    args = {a.split("=", 1)[0]: a.split("=", 1)[1] for a in cmdline if a.startswith("--") and "=" in a}
    t = args.get("--type")
    if t is None:
        return "browser" if cmdline and "chrom" in cmdline[0] else None
    if t == "utility":
        sub = args.get("--utility-sub-type", "")
        return "network" if "network" in sub.lower() else "utility"
    return {"gpu-process": "gpu"}.get(t, t)


def thread_ticks(pid):
    """comm -> CPU ticks of each thread of a process (threads of one name added up)."""
    out = {}
    for task in Path(f"/proc/{pid}/task").glob("*"):
        stat = read(task / "stat")
        if stat:
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            out[name] = out.get(name, 0) + int(fields[11]) + int(fields[12])
    return out


class Sampler:
    """CPU and I/O of the program and its engine between two samples."""

    def __init__(self, program_pid):
        self.pid = program_pid
        self.last = None

    def sample(self):
        now = time.monotonic()
        kinds, threads, fds = {}, {}, {}
        for pid in descendants(self.pid):
            k = kind(pid)
            t = cpu_ticks(pid)
            if k and t is not None:
                kinds[k] = kinds.get(k, 0) + t
                try:
                    fds[k] = fds.get(k, 0) + len(os.listdir(f"/proc/{pid}/fd"))
                except OSError:
                    pass
                for name, ticks in thread_ticks(pid).items():
                    threads[f"{k}:{name}"] = threads.get(f"{k}:{name}", 0) + ticks
        figures = {"t": now, "program": cpu_ticks(self.pid) or 0, "engine": kinds, "io": io_bytes(self.pid),
                   "state": main_thread_state(self.pid), "threads": threads}
        out = None
        if self.last:
            dt = now - self.last["t"]
            pct = lambda a, b: 100.0 * (a - b) / TICK / dt  # noqa: E731
            r0, w0 = self.last["io"]
            r1, w1 = figures["io"]
            out = {
                "program %": pct(figures["program"], self.last["program"]),
                "engine %": {k: round(pct(v, self.last["engine"].get(k, v)))
                             for k, v in sorted(kinds.items())},
                "read kB": (r1 - r0) / 1000 if r0 is not None and r1 is not None else None,
                "written kB": (w1 - w0) / 1000 if w0 is not None and w1 is not None else None,
                "main thread": figures["state"],
                "open files": fds,
                # The engine's busiest threads, by process kind and thread name.
                "busiest": ", ".join(f"{name} {round(p)}%" for name, p in sorted(
                    ((n, pct(v, self.last["threads"].get(n, v))) for n, v in threads.items()),
                    key=lambda x: -x[1])[:3] if p >= 5),
            }
        self.last = figures
        return out


def one_run(args, stand_in, workdir, who, argv, run_index):
    progress = {"settled": 0, "ms": 0, "beacons": 0}

    def serve(path):
        if path.startswith("/storm-config"):
            return 200, json.dumps({"calls": args.calls, "command": args.command,
                                    "args": {"op": "x", "arg": "y"}}).encode(), "application/json"
        if path.startswith("/progress"):
            q = parse_qs(urlsplit(path).query)
            progress["settled"] = max(progress["settled"], int(q.get("settled", ["0"])[0]))
            progress["ms"] = int(q.get("ms", ["0"])[0])
            progress["beacons"] += 1
            return 200, b"", "text/plain"
        return None

    stand_in.reset(Case("storm", "storm.html", {}))
    stand_in.serve_extra = serve
    run = Program(argv, workdir, f"storm-{who}-{run_index}", stand_in.browser_arguments())
    sampler = Sampler(run.proc.pid)
    started = time.monotonic()
    last_change, last_seen = started, (0, 0)
    stalls, stalled_since, report = [], None, None
    print(f"  {who}, run {run_index + 1}: {args.calls} calls of {args.command!r}"
          + (f", open-file limit {args.nofile}" if args.nofile else ""))
    try:
        sampler.sample()
        while time.monotonic() - started < args.limit:
            try:
                host, findings = stand_in.reports.get(timeout=1.0)
                if host == APP_HOST:
                    report = findings
                    break
            except queue.Empty:
                pass
            if run.proc.poll() is not None:
                print(f"    the program ended (rc {run.proc.returncode})")
                break
            figures = sampler.sample()
            now = time.monotonic()
            seen = (progress["settled"], progress["beacons"])
            if seen != last_seen:
                last_seen, last_change = seen, now
                if stalled_since is not None:
                    stalls.append((stalled_since - started, now - stalled_since))
                    print(f"    progress again at {now - started:.0f}s")
                    stalled_since = None
            elif stalled_since is None and now - last_change >= args.stall:
                stalled_since = last_change
                print(f"    STALL: no beacon and no call settled since {last_change - started:.1f}s "
                      f"({progress['settled']}/{args.calls} settled)")
            if figures and (args.verbose or stalled_since is not None or int(now - started) % 5 == 0):
                print(f"    {now - started:5.0f}s settled {progress['settled']:6d} beacons {progress['beacons']:4d} "
                      + " ".join(f"{k}: {v if not isinstance(v, float) else round(v)}" for k, v in figures.items()))
        if stalled_since is not None:
            stalls.append((stalled_since - started, time.monotonic() - stalled_since))
        took = time.monotonic() - started
        if report is None:
            print(f"    no report after {took:.0f}s; {progress['settled']}/{args.calls} settled")
        else:
            print(f"    report after {took:.1f}s: {json.dumps(report)}")
        for at, length in stalls:
            print(f"    stall from {at:.0f}s for {length:.0f}s")
        said = [line for line in run.stderr().splitlines() if line.startswith("requests taken")]
        if said:
            print(f"    the bare layer's last count: {said[-1]}")
        return report, stalls
    finally:
        stand_in.serve_extra = None
        run.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", help="the bare engine layer (webview_bare), for comparison")
    parser.add_argument("--calls", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--command", default="apple")
    parser.add_argument("--limit", type=float, default=300, help="seconds a run may take")
    parser.add_argument("--stall", type=float, default=10, help="seconds without progress that make a stall")
    parser.add_argument("--verbose", action="store_true", help="print every sample")
    parser.add_argument("--nofile", type=int,
                        help="the open-file limit to run under (the engine inherits it), to show its part")
    args = parser.parse_args()

    workdir = Path(tempfile.mkdtemp(prefix="qv-storm-"))
    stand_in = StandIn(workdir)
    contenders = [("program", [args.program])]
    if args.bare:
        contenders.append(("bare layer", [args.bare, "--count", START_URL]))
    if args.nofile:
        contenders = [(who, ["prlimit", f"--nofile={args.nofile}:{args.nofile}", "--", *argv]) for who, argv in contenders]
    summary = []
    try:
        for r in range(args.runs):
            for who, argv in contenders:
                report, stalls = one_run(args, stand_in, workdir, who, argv, r)
                summary.append((who, r, report, stalls))
                time.sleep(0.5)
    finally:
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)
    print("summary")
    for who, r, report, stalls in summary:
        got = "no report" if report is None else (
            f"{report.get('stormMs')} ms for the storm, outcomes {report.get('outcomes')}, "
            f"next call {report.get('next')} in {report.get('nextMs')} ms")
        print(f"  {who} run {r + 1}: {got}; stalls {[(round(a), round(b)) for a, b in stalls]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
