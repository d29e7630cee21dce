#!/usr/bin/env python3
"""Page-load benchmark, printed, never asserted.

    page_load_bench.py --program build/quillvane --bare build/webview_bare [--rounds 8] [--loads 5]

A realistic page of the remote application (a document with 20 scripts, 15 style sheets and 15
images, about 700 KiB, all from the HTTPS stand-in, nothing cached) is loaded in the program and
in Chromium started alone with the same flags (the engine layer's own argument list, without the
DevTools pipe), interleaved round by round (A B, B A, ...). In each run the page loads `--loads`
times (it reloads itself) and reports the time from navigation start to its load event each time.
Printed: both series with their spread, the median of the per-round ratios and the median of the
per-round absolute differences.
"""

import argparse
import os
import queue
import shutil
import statistics
import sys
import tempfile
import time
import zlib
import struct
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_e2e import Program, StandIn  # noqa: E402
from cases import Case  # noqa: E402
from e2e_bench import START_URL, chromium_alone_argv, interleaved, quantile, spread  # noqa: E402

SCRIPTS, STYLES, IMAGES = 20, 15, 15


def png(width, height, seed):
    """An RGB PNG of noise-like rows, so that it does not compress to nothing."""
    rows = b"".join(b"\0" + bytes(((x * 7 + y * 13 + seed * 31) * 2654435761 >> 13) & 255
                                  for x in range(width * 3)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def assets():
    """path -> (status, body, content type) for the page and everything it loads."""
    out = {}
    for i in range(SCRIPTS):
        body = "".join(f"window.__m{i}_{k} = function (a, b) {{ return [a, b, {k}].map(String).join('-') }}\n"
                       for k in range(300))
        out[f"/load/s{i}.js"] = (200, (body + f"window.__loaded = (window.__loaded || 0) + 1\n").encode(),
                                 "text/javascript")
    for i in range(STYLES):
        body = "".join(f".c{i}-{k} {{ margin: {k % 7}px; padding: {k % 5}px; color: #{k * 4099 % 0xffffff:06x} }}\n"
                       for k in range(250))
        out[f"/load/c{i}.css"] = (200, body.encode(), "text/css")
    for i in range(IMAGES):
        out[f"/load/i{i}.png"] = (200, png(64, 48, i), "image/png")
    head = "".join(f'<link rel="stylesheet" href="/load/c{i}.css">' for i in range(STYLES))
    head += "".join(f'<script src="/load/s{i}.js"></script>' for i in range(SCRIPTS))
    body = "".join(f'<img src="/load/i{i}.png" width="64" height="48">' for i in range(IMAGES))
    page = f"""<!doctype html><meta charset="utf-8"><title>load</title>{head}
<script>
addEventListener('load', () => setTimeout(async () => {{
  const t = performance.getEntriesByType('navigation')[0]
  const n = Number(sessionStorage.getItem('loads') || 0) + 1
  sessionStorage.setItem('loads', n)
  await fetch('/report', {{ method: 'POST', body: JSON.stringify({{ load: t.loadEventStart, scripts: window.__loaded, n }}) }})
  if (n < LOADS) location.reload()
}}))
</script>
<body>{body}<p>{'text ' * 2000}</p></body>"""
    return out, page


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True, help="webview_bare, for the engine's argument list")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--loads", type=int, default=5, help="page loads per run (the first is left out)")
    parser.add_argument("--layers", action="store_true",
                        help="also the bare engine layer, with and without request interception")
    args = parser.parse_args()

    workdir = Path(tempfile.mkdtemp(prefix="qv-pageload-"))
    stand_in = StandIn(workdir)
    files, page = assets()
    page = page.replace("LOADS", str(args.loads)).encode()
    stand_in.serve_extra = lambda path: (200, page, "text/html; charset=utf-8") if path.startswith("/beta/") \
        else files.get(path.split("?")[0])
    browser_args = stand_in.browser_arguments()
    size = len(page) + sum(len(b) for _, b, _ in files.values())
    print(f"machine: {os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f}; "
          f"page: {SCRIPTS} scripts, {STYLES} style sheets, {IMAGES} images, {size // 1024} KiB")

    def run_one(who, r):
        stand_in.reset(Case("load", "apple.html", {}))
        name = f"load-{who.split()[0]}-{r}"
        if who == "program":
            argv = [args.program]
        elif who == "chromium alone":
            argv = chromium_alone_argv(args.bare, browser_args, workdir / name / "profile")
        else:  # the engine layer alone, for reading the gap: with and without request interception
            argv = [args.bare] + (["--no-interception"] if "without" in who else []) + [START_URL]
        run = Program(argv, workdir, name, browser_args)
        times = []
        try:
            deadline = time.monotonic() + 60
            while len(times) < args.loads and time.monotonic() < deadline:
                try:
                    _, findings = stand_in.reports.get(timeout=0.25)
                except queue.Empty:
                    if run.proc.poll() is not None:
                        break
                    continue
                if findings.get("scripts") != SCRIPTS:
                    print(f"    {who}: the page did not run every script: {findings}", file=sys.stderr)
                    return None
                times.append(findings["load"])
        finally:
            run.kill()
        if len(times) < args.loads:
            return None
        # The first load also pays for the engine's start (the program attaches before it navigates).
        return statistics.median(times[1:]) if len(times) > 1 else times[0]

    try:
        contenders = ["program", "chromium alone"]
        if args.layers:
            contenders += ["bare layer", "bare without Fetch"]
        results = interleaved(args.rounds, contenders, run_one)
    finally:
        stand_in.server.shutdown()
        stand_in.loopback.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)

    print("time from navigation start to the load event (each run: median of its loads after the first)")
    for who, values in results.items():
        ok = [v for v in values if v is not None]
        if ok:
            print(f"    {who:15} {spread(ok, 'ms', 1)}")
    for who in results:
        if who == "chromium alone":
            continue
        pairs = [(p, c) for p, c in zip(results[who], results["chromium alone"]) if p is not None and c]
        if not pairs:
            continue
        ratios = [p / c for p, c in pairs]
        diffs = [p - c for p, c in pairs]
        print(f"    {who} / chromium alone: ratio x{statistics.median(ratios):.2f} "
              f"(p25-p75 x{quantile(ratios, .25):.2f}-x{quantile(ratios, .75):.2f}), "
              f"difference {statistics.median(diffs):+.1f} ms per load "
              f"(p25-p75 {quantile(diffs, .25):+.1f} to {quantile(diffs, .75):+.1f}; median of {len(pairs)} paired rounds)")


if __name__ == "__main__":
    main()
