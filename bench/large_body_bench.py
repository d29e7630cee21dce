#!/usr/bin/env python3
"""What one large call costs the program in memory, printed, never asserted.

    large_body_bench.py --program build/quillvane [--mb 50] [--runs 3] [--settle 2]

The real program runs in headless Chromium against the end-to-end suite's stand-in, on a page
(tests/e2e/fixtures/bench_large_body.html) that sends, one step at a time, a call whose body is
--mb MiB of JSON:
  wrong-key-http    over HTTP with a wrong invoke key (refused: no reply),
  wrong-key-posted  as a posted message with a wrong invoke key (refused: no reply),
  answered          with the right key, answered by the program ("apple" with a long `op`).
For each step it prints the program's own peak resident memory from the step's start until
--settle seconds after the page saw it end (VmHWM, reset before the step through
/proc/<pid>/clear_refs) and its resident memory at that time (VmRSS), each beside the start-up figure (VmRSS once the page is up, before any step) with
the absolute difference. Figures are medians over --runs runs of the program.
"""

import argparse
import json
import queue
import shutil
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from run_e2e import APP_HOST, Program, StandIn, wait_report  # noqa: E402
from cases import Case  # noqa: E402

STEPS = ("wrong-key-http", "wrong-key-posted", "answered")
STEP_TIMEOUT = 120


def status_kib(pid, field):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def reset_peak(pid):
    """Starts VmHWM afresh from the current resident size."""
    Path(f"/proc/{pid}/clear_refs").write_text("5")


class Stepper:
    """The page's /bench/step endpoint: each request reports how the step before ended and is held
    until the runner names the next step."""

    def __init__(self, stand_in, mb):
        self.mb = mb
        self.arrived: "queue.Queue[tuple[int, str]]" = queue.Queue()
        self.next: "queue.Queue[str]" = queue.Queue()
        stand_in.serve_extra = self.serve

    def serve(self, path):
        if not path.startswith("/bench/step"):
            return None
        query = parse_qs(urlsplit(path).query)
        self.arrived.put((int(query["n"][0]), query.get("result", [""])[0]))
        try:
            name = self.next.get(timeout=STEP_TIMEOUT)
        except queue.Empty:
            name = "end"
        return 200, json.dumps({"step": name, "mb": self.mb}).encode(), "application/json"

    def wait(self, run):
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            try:
                return self.arrived.get(timeout=0.25)
            except queue.Empty:
                if run.proc.poll() is not None:
                    return None
        return None


def one_run(args, stand_in, workdir, r):
    stand_in.reset(Case("large_body", "bench_large_body.html", {}))
    stepper = Stepper(stand_in, args.mb)
    run = Program(args.program, workdir, f"large-{r}", stand_in.browser_arguments())
    pid = run.proc.pid
    figures = {}
    try:
        if stepper.wait(run) is None:
            print(f"    run {r + 1}: the page never asked for its first step", file=sys.stderr)
            return None
        time.sleep(args.settle)
        figures["start-up"] = status_kib(pid, "VmRSS")
        for name in STEPS:
            reset_peak(pid)
            stepper.next.put(name)
            arrived = stepper.wait(run)
            if arrived is None:
                print(f"    run {r + 1}: step {name} did not end", file=sys.stderr)
                return None
            # The program may still be at work when the page is done (a refused call has no
            # reply to wait for): both figures are taken after the settling time.
            time.sleep(args.settle)
            figures[name] = {"peak": status_kib(pid, "VmHWM"), "after": status_kib(pid, "VmRSS"), "result": arrived[1]}
        stepper.next.put("end")
        wait_report(stand_in, run, APP_HOST, 10)
    finally:
        run.kill()
        stand_in.serve_extra = None
    print(f"    run {r + 1}: start-up {figures['start-up'] / 1024:.1f} MiB; " +
          "; ".join(f"{n} peak {figures[n]['peak'] / 1024:.1f} after {figures[n]['after'] / 1024:.1f} "
                    f"({figures[n]['result']})" for n in STEPS), file=sys.stderr)
    return figures


def mib(kib):
    return kib / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--mb", type=float, default=50, help="size of the large body in MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=3, help="seconds before each resident figure")
    args = parser.parse_args()
    workdir = Path(tempfile.mkdtemp(prefix="qv-bench-large-"))
    stand_in = StandIn(workdir)
    try:
        runs = [f for f in (one_run(args, stand_in, workdir, r) for r in range(args.runs)) if f]
        if not runs:
            print("no complete run")
            return 1
        start = statistics.median(mib(f["start-up"]) for f in runs)
        print(f"large bodies of {args.mb:g} MiB, median of {len(runs)} runs; resident memory of the program's own "
              f"process (the engine's processes not counted)")
        print(f"  start-up (page up, before any step): {start:.1f} MiB")
        for name in STEPS:
            peak = statistics.median(mib(f[name]["peak"]) for f in runs)
            after = statistics.median(mib(f[name]["after"]) for f in runs)
            results = sorted({f[name]["result"] for f in runs})
            print(f"  {name:17} peak {peak:6.1f} MiB ({peak - start:+.1f} MiB on start-up, "
                  f"x{peak / args.mb:.2f} of the body);  {args.settle:g} s after its end {after:6.1f} MiB "
                  f"({after - start:+.1f} MiB on start-up);  page saw {', '.join(results)}")
        return 0
    finally:
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
