#!/usr/bin/env python3
"""End-to-end benchmarks, printed, never asserted.

    e2e_bench.py --program build/quillvane --bare build/webview_bare
                 [--rounds 6] [--startup-runs 16] [--only a,b,c]

(a) invoke round trip as the page measures it (sequential, and 500 in flight), over transport A
    (HTTP to the bridge host) and transport B (posted messages; the page's CSP blocks the bridge
    host), beside the bare engine layer answering at once with no shell work (and, to read the
    gap, the bare layer answering through a worker thread as the shell does);
(b) start-up, from exec to the stand-in's first request for the start page, beside Chromium
    started directly with the same flags on the same URL (and the bare layer, for reference);
(c) peak resident memory (VmHWM) of the program's own process.

The machine is shared, so every comparison is interleaved: each round runs the program and its
baseline back to back, in alternating order (A B, B A, ...), so that load from elsewhere falls on
both alike. Figures are medians with their spread (p25-p75 and min-max); the ratio is the median
of the per-round ratios, which cancels load that changes between rounds, and beside it stands the
median of the per-round absolute differences, per call (a ratio alone moves with the machine's
load). The posted-message baseline is the binding alone: the bare layer's page posts a number
through window.ipc.postMessage and the layer answers with one evaluated script, with no shell work.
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
SETTLE_S = 0.3  # after each run, for the killed engine's processes to go


def peak_rss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


def quantile(values, q):
    v = sorted(values)
    if not v:
        return float("nan")
    k = (len(v) - 1) * q
    lo, hi = int(k), min(int(k) + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def spread(values, unit, digits):
    """'median (p25-p75, min-max) unit'"""
    f = f"{{:.{digits}f}}"
    return (f"{f.format(statistics.median(values))} {unit}  "
            f"(p25-p75 {f.format(quantile(values, .25))}-{f.format(quantile(values, .75))}, "
            f"min-max {f.format(min(values))}-{f.format(max(values))}, n={len(values)})")


def interleaved(rounds, contenders, run_one):
    """run_one(who, round) -> figure or None, for each round, in ABBA order. Returns who -> [figure
    or None per round]."""
    out = {who: [] for who in contenders}
    for r in range(rounds):
        order = contenders if r % 2 == 0 else list(reversed(contenders))
        got = {}
        for who in order:
            got[who] = run_one(who, r)
            time.sleep(SETTLE_S)
        for who in contenders:
            out[who].append(got[who])
        print(f"    round {r + 1}/{rounds}: " + ", ".join(f"{w} {describe(got[w])}" for w in contenders),
              file=sys.stderr)
    return out


def describe(figure):
    if figure is None:
        return "failed"
    if isinstance(figure, dict):
        return " ".join(f"{k}={v:.3g}" for k, v in figure.items() if isinstance(v, (int, float)))
    return f"{figure:.0f}"


def paired_ratios(ours, base):
    return [o / b for o, b in zip(ours, base) if o is not None and b is not None and b > 0]


def ratio_line(ours, base, goal, unit, digits, per=1):
    """The median of the per-round ratios and, beside it, the median of the per-round absolute
    differences (divided by `per`, e.g. the calls of a batch, to give it per call)."""
    ratios = paired_ratios(ours, base)
    if not ratios:
        return "ratio: no complete pair"
    diffs = [(o - b) / per for o, b in zip(ours, base) if o is not None and b is not None and b > 0]
    med = statistics.median(ratios)
    verdict = "meets" if med <= goal else "misses"
    f = f"{{:+.{digits}f}}"
    return (f"ratio x{med:.2f} (p25-p75 x{quantile(ratios, .25):.2f}-x{quantile(ratios, .75):.2f}), "
            f"difference {f.format(statistics.median(diffs))} {unit} (p25-p75 {f.format(quantile(diffs, .25))} to "
            f"{f.format(quantile(diffs, .75))}); median of {len(ratios)} paired rounds; {verdict} the goal <= {goal}")


# ---- (a) round trips ---------------------------------------------------------------------------

def round_trips(args, stand_in, workdir):
    results = {}
    rss = []
    for transport, headers in (("A (HTTP)", {}), ("B (posted)", CSP_BLOCKING_BRIDGE)):
        print(f"  transport {transport}: {args.rounds} interleaved rounds", file=sys.stderr)
        argvs = {"bare layer": [args.bare, START_URL], "bare via worker": [args.bare, "--via-worker", START_URL],
                 "program": [args.program]}

        def run_one(who, r):
            stand_in.reset(Case("bench", "bench.html", {}, headers=headers))
            run = Program(argvs[who], workdir, f"rt-{who.split()[0]}-{transport[0]}-{r}",
                          stand_in.browser_arguments())
            try:
                findings, problem = wait_report(stand_in, run, APP_HOST)
                if who == "program":
                    rss.append(peak_rss_kib(run.proc.pid))
            finally:
                run.kill()
            if problem or not findings or "sequentialMsPerCall" not in findings:
                print(f"    {transport} {who}: {problem or findings}", file=sys.stderr)
                return None
            return {"sequential": statistics.median(findings["sequentialMsPerCall"]),
                    "parallel": statistics.median(findings["parallel500Ms"])}

        results[transport] = interleaved(args.rounds, list(argvs), run_one)
    return results, [x for x in rss if x]


def print_round_trips(results):
    print("(a) invoke round trip as the page measures it (each run: median of 3 in-page repeats)")
    for transport, by_who in results.items():
        for figure, label, unit, digits in (("sequential", "sequential", "ms/call", 3),
                                            ("parallel", "500 in flight", "ms", 1)):
            series = {who: [f[figure] if f else None for f in runs] for who, runs in by_who.items()}
            print(f"  {transport:10} {label}")
            for who, values in series.items():
                ok = [v for v in values if v is not None]
                if ok:
                    print(f"    {who:15} {spread(ok, unit, digits)}")
            # The absolute difference is per call in both figures (500 in flight: the batch's / 500).
            per = 1 if figure == "sequential" else 500
            unit = "ms/call" if figure == "sequential" else "ms/call in the batch"
            print(f"    program / bare layer: "
                  f"{ratio_line(series['program'], series['bare layer'], 1.25, unit, 3, per)}")
            # For reading the gap: what the hand-off to a worker thread and back costs by itself.
            print(f"    bare via worker / bare layer: "
                  f"{ratio_line(series['bare via worker'], series['bare layer'], 1.25, unit, 3, per)}")


# ---- (b) start-up ------------------------------------------------------------------------------

def first_request_after(stand_in, started, run, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            when, host, path = stand_in.requests.get(timeout=0.05)
        except queue.Empty:
            if run.proc.poll() is not None:
                return None
            continue
        if path.startswith("/beta/"):
            return when - started
    return None


def chromium_alone_argv(bare, browser_args, profile):
    """Chromium started directly: the same flags as the engine layer builds (asked of `bare`), with
    the start page as the app window and no DevTools pipe."""
    env = dict(os.environ, WEBVIEW_ADDITIONAL_BROWSER_ARGUMENTS=browser_args, WEBVIEW_USER_DATA_FOLDER=str(profile))
    listed = subprocess.run([bare, "--print-arguments", ""], env=env, capture_output=True, text=True, timeout=30,
                            check=True).stdout.splitlines()
    return [f"--app={START_URL}" if a.startswith("--app=") else a for a in listed if a != "--remote-debugging-pipe"]


def startup(args, stand_in, workdir):
    browser_args = stand_in.browser_arguments()
    contenders = ["program", "chromium direct", "bare layer"]

    def run_one(who, r):
        stand_in.reset(Case("start", "apple.html", {}))
        name = f"start-{who.split()[0]}-{r}"
        if who == "program":
            argv = [args.program]
        elif who == "bare layer":
            argv = [args.bare, START_URL]
        else:
            argv = chromium_alone_argv(args.bare, browser_args, workdir / name / "profile")
        run = Program(argv, workdir, name, browser_args)
        try:
            took = first_request_after(stand_in, run.started, run)
        finally:
            run.kill()
        return None if took is None else took * 1000

    print(f"  start-up: {args.startup_runs} interleaved rounds", file=sys.stderr)
    return interleaved(args.startup_runs, contenders, run_one)


def print_startup(results):
    print("(b) start-up, exec to the stand-in's first request for the start page")
    for who, values in results.items():
        ok = [v for v in values if v is not None]
        if ok:
            print(f"    {who:15} {spread(ok, 'ms', 0)}")
    print(f"    program / chromium direct: "
          f"{ratio_line(results['program'], results['chromium direct'], 1.15, 'ms', 0)}")
    print(f"    bare layer / chromium direct: "
          f"{ratio_line(results['bare layer'], results['chromium direct'], 1.15, 'ms', 0)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--rounds", type=int, default=6, help="interleaved rounds per transport for (a)")
    parser.add_argument("--startup-runs", "--runs", type=int, default=16, help="interleaved rounds for (b)")
    parser.add_argument("--only", default="a,b,c", help="which of a,b,c to run (c comes with a)")
    args = parser.parse_args()
    only = set(args.only.split(","))
    workdir = Path(tempfile.mkdtemp(prefix="qv-bench-"))
    stand_in = StandIn(workdir)
    try:
        load = os.getloadavg()
        print(f"machine: {os.cpu_count()} processors, load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
        rt = rss = st = None
        if only & {"a", "c"}:
            rt, rss = round_trips(args, stand_in, workdir)
        if "b" in only:
            st = startup(args, stand_in, workdir)
        if rt and "a" in only:
            print_round_trips(rt)
        if st:
            print_startup(st)
        if rss:
            print("(c) peak resident memory of the program's own process (VmHWM, after each round-trip run)")
            print(f"    {spread([x / 1024 for x in rss], 'MiB', 1)}")
    finally:
        stand_in.server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
