#!/usr/bin/env python3
"""Instructions per call of the program's own process, by callgrind, during the benchmark page.

    callgrind_calls.py --program build/quillvane [--transports A,B] [--out DIR]

Runs the program under callgrind on the e2e benchmark page (2450 invoke calls) once per
transport, dumps the profile when the page has reported, and prints the inclusive instruction
count per call of the per-call entry points. Instruction counts are steady on a shared machine
where wall-clock time is not.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import run_e2e  # noqa: E402
from run_e2e import APP_HOST, Program, StandIn, wait_report  # noqa: E402
from cases import Case  # noqa: E402

CALLS = 50 + 3 * (300 + 500)  # the page's warm-up, then 3 x (sequential + in flight)
# The per-call entry points, from the engine's pipe to the reply written back.
ENTRY_POINTS = [
    "qv::webview::DevToolsConnection::read_available()",
    "qv::webview::DevToolsConnection::dispatch(std::basic_string_view<char, std::char_traits<char> >)",
    "qv::shell::bridge::handle_posted_message",
    "qv::shell::bridge::parse_posted_message",
    "qv::url::parse(std::basic_string_view",
    "qv::shell::bridge::serve_ipc_request",
    "qv::shell::bridge::route_call",
    "qv::webview::Page::respond",
    "qv::webview::Page::evaluate",
]


def inclusive(profile):
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", str(profile)],
                         capture_output=True, text=True, check=True).stdout
    # One line per function and source file its code came from (inlined code counts under the
    # header it came from); the function's own file carries the whole inclusive count.
    rows = {}
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?[^\s:]+:(.*?)(?: \[[^\]]*\])?$", line)
        if m:
            name, count = m.group(2), int(m.group(1).replace(",", ""))
            rows[name] = max(rows.get(name, 0), count)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--transports", default="A,B")
    parser.add_argument("--out", help="keep the profiles here")
    args = parser.parse_args()
    run_e2e.REPORT_TIMEOUT = 300
    workdir = Path(tempfile.mkdtemp(prefix="qv-callgrind-"))
    out_dir = Path(args.out) if args.out else workdir
    out_dir.mkdir(parents=True, exist_ok=True)
    stand_in = StandIn(workdir)
    try:
        for transport in args.transports.split(","):
            headers = {"Content-Security-Policy": "connect-src 'self'"} if transport == "B" else {}
            stand_in.reset(Case("bench", "bench.html", {}, headers=headers))
            profile = out_dir / f"callgrind.{transport}.out"
            run = Program(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}", args.program],
                          workdir, f"cg-{transport}", stand_in.browser_arguments())
            try:
                # The limit is passed on: the default was fixed when the function was defined.
                findings, problem = wait_report(stand_in, run, APP_HOST, timeout=run_e2e.REPORT_TIMEOUT)
                if problem:
                    print(f"transport {transport}: {problem}", file=sys.stderr)
                    continue
                subprocess.run(["callgrind_control", "--dump", str(run.proc.pid)], capture_output=True)
            finally:
                run.kill()
            dumps = sorted(out_dir.glob(f"callgrind.{transport}.out*"), key=lambda p: p.stat().st_size)
            rows = {}
            for dump in dumps:
                for name, count in inclusive(dump).items():
                    rows[name] = rows.get(name, 0) + count
            print(f"transport {transport} ({'posted messages' if transport == 'B' else 'HTTP'}), "
                  f"instructions per call over {CALLS} calls:")
            for entry in ENTRY_POINTS:
                total = max((c for name, c in rows.items() if name.startswith(entry)), default=0)
                if total:
                    print(f"  {total / CALLS:10.0f}  {entry}")
    finally:
        stand_in.server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
