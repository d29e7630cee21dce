#!/usr/bin/env python3
"""End-to-end benchmarks, printed, never asserted.

    e2e_bench.py --program build/quillvane --bare build/webview_bare [--runs 5]

(a) invoke round trip as the page measures it (sequential, and 500 in flight), over transport A
    (HTTP to the bridge host) and transport B (posted messages; the page's CSP blocks the bridge
    host), beside the bare engine layer answering at once with no shell work;
(b) start-up, from exec to the stand-in's first request for the start page, beside Chromium
    started directly with the same flags on the same URL;
(c) peak resident memory (VmHWM) of the program's own process.
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import shutil
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from run_e2e import APP_HOST, Program, StandIn, wait_report  # noqa: E402
from cases import Case  # noqa: E402

START_URL = f"https://{APP_HOST}/beta/?desktop=1"
CSP_BLOCKING_BRIDGE = {"Content-Security-Policy": "connect-src 'self'"}


def peak_rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def round_trips(args, stand_in, workdir):
    rows = []
    for transport, headers in (("A (HTTP)", {}), ("B (posted)", CSP_BLOCKING_BRIDGE)):
        for who, argv in (("bare layer", [args.bare, START_URL]), ("program", [args.program])):
            stand_in.reset(Case("bench", "bench.html", {}, headers=headers))
            run = Program(argv, workdir, f"rt-{who}-{transport[0]}", stand_in.browser_arguments())
            try:
                findings, problem = wait_report(stand_in, run, APP_HOST)
                rss = peak_rss_kib(run.proc.pid)
            finally:
                run.kill()
            if problem:
                print(f"  {transport} {who}: {problem}", file=sys.stderr)
                continue
            rows.append((transport, who, findings, rss))
    return rows


def first_request_after(stand_in, started, run, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            when, host, path = stand_in.requests.get(timeout=0.1)
        except queue.Empty:
            if run.proc.poll() is not None:
                return None
            continue
        if path.startswith("/beta/"):
            return when - started
    return None


def startup(args, stand_in, workdir, runs):
    browser_args = stand_in.browser_arguments()
    results = {"program": [], "chromium direct": []}
    for i in range(runs):
        for who in results:
            stand_in.reset(Case("start", "apple.html", {}))
            name = f"start-{who.replace(' ', '-')}-{i}"
            if who == "program":
                argv = [args.program]
            else:
                # The same flags as the layer builds, with the start page as the app window and no pipe.
                env = dict(os.environ, WEBVIEW_ADDITIONAL_BROWSER_ARGUMENTS=browser_args,
                           WEBVIEW_USER_DATA_FOLDER=str(workdir / name / "profile"))
                listed = subprocess.run([args.bare, "--print-arguments", ""], env=env, capture_output=True,
                                        text=True, timeout=30, check=True).stdout.splitlines()
                argv = [a if a != "--app=about:blank" else f"--app={START_URL}"
                        for a in listed if a != "--remote-debugging-pipe"]
            started = time.monotonic()
            run = Program(argv, workdir, name, browser_args)
            try:
                took = first_request_after(stand_in, started, run)
            finally:
                run.kill()
            if took is not None:
                results[who].append(took * 1000)
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    workdir = Path(tempfile.mkdtemp(prefix="qv-bench-"))
    stand_in = StandIn(workdir)
    try:
        print("(a) invoke round trip, as the page measures it")
        rows = round_trips(args, stand_in, workdir)
        base = {}
        for transport, who, f, rss in rows:
            if who == "bare layer":
                base[transport] = f
        for transport, who, f, rss in rows:
            b = base.get(transport)
            ratio = ""
            if b and who == "program":
                ratio = (f"   x{f['sequentialMsPerCall'] / b['sequentialMsPerCall']:.2f} sequential, "
                         f"x{f['parallel500Ms'] / b['parallel500Ms']:.2f} in flight (goal <= 1.25)")
            print(f"  {transport:11} {who:10}  sequential {f['sequentialMsPerCall']:.3f} ms/call   "
                  f"500 in flight {f['parallel500Ms']:.1f} ms{ratio}")
        print("(b) start-up, exec to the first request of the start page (median of runs)")
        results = startup(args, stand_in, workdir, args.runs)
        medians = {k: statistics.median(v) for k, v in results.items() if v}
        for who, v in results.items():
            if v:
                print(f"  {who:16} median {statistics.median(v):.0f} ms  (runs: {', '.join(f'{x:.0f}' for x in v)})")
        if len(medians) == 2:
            print(f"  ratio x{medians['program'] / medians['chromium direct']:.2f} (goal <= 1.15)")
        print("(c) peak resident memory of the program's own process (VmHWM)")
        for transport, who, f, rss in rows:
            if who == "program" and rss:
                print(f"  after the {transport} round-trip run: {rss / 1024:.1f} MiB")
    finally:
        stand_in.server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
