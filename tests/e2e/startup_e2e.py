#!/usr/bin/env python3
"""Start-up stress: starts the real program many times and checks, every time, that the very first
document its window shows has the bridge and that a call made by that document's first script is
answered (over either transport).

    startup_e2e.py --program build/quillvane [--headless 50] [--headful 10] [--worker 10] [--busy 2] [--keep]

The set-up of a page and its first navigation race inside the engine; a race lost once in twenty
starts is caught here, not by one run of a case. `--busy N` keeps N processors busy meanwhile, as
on a loaded machine, where such races are lost most often. Headful starts run in a virtual display
of their own (skipped when Xvfb is missing). `--worker N` starts N times on one profile where a
service worker answers the start page from its cache. Nothing here is timed: every wait is only a
bound.
"""

import argparse
import multiprocessing
import shutil
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from cases import CASES, Case  # noqa: E402
from run_e2e import Display, StandIn, run_cases, run_page_case  # noqa: E402

FIRST_DOCUMENT = {c.name: c for c in CASES if c.name.startswith("first_document_")}
# A start page a service worker answers from its cache: one start registers it, and the starts
# after it on the same profile show what it answers (the network would answer idle.html instead).
WORKER_REGISTERS = Case("start_worker_registers", "start_worker_register.html", {"registered": True})
WORKER_ANSWERS = Case("first_document_from_a_service_worker", "idle.html", FIRST_DOCUMENT["first_document_transport_a"].expect)


def spin(stop):
    while not stop.is_set():
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--headless", type=int, default=50, help="headless starts")
    parser.add_argument("--headful", type=int, default=10, help="starts in a virtual display")
    parser.add_argument("--busy", type=int, default=2, help="processors kept busy meanwhile")
    parser.add_argument("--worker", type=int, default=10, help="headless starts answered by a service worker")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if not shutil.which("openssl"):
        print("startup_e2e: openssl is missing", file=sys.stderr)
        return 1
    workdir = Path(tempfile.mkdtemp(prefix="qv-startup-"))
    stand_in = StandIn(workdir)
    display = Display() if args.headful and shutil.which("Xvfb") else None
    if args.headful and not display:
        print("startup_e2e: Xvfb is missing, headful starts skipped")

    # Both transports in turn: the first document's call goes over HTTP, or over posted messages
    # when its policy blocks the request.
    cases = list(FIRST_DOCUMENT.values())
    runs = []
    for i in range(args.headless):
        case = cases[i % len(cases)]
        name = f"headless_{i:02}_{case.name}"
        runs.append((name, lambda c=case, n=name: run_page_case(args, stand_in, workdir, c, name=n)))
    if args.worker:
        # Every run of these shares one profile (the run's name is its folder), in this order.
        runs.append(("start_worker_registers", lambda: run_page_case(args, stand_in, workdir, WORKER_REGISTERS,
                                                                     name="worker")))
        for i in range(args.worker):
            runs.append((f"headless_{i:02}_{WORKER_ANSWERS.name}",
                         lambda: run_page_case(args, stand_in, workdir, WORKER_ANSWERS, name="worker")))
    if display:
        for i in range(args.headful):
            case = cases[i % len(cases)]
            name = f"headful_{i:02}_{case.name}"
            runs.append((name, lambda c=case, n=name: run_page_case(args, stand_in, workdir, c, headless=False,
                                                                    env_changes={"DISPLAY": display.name}, name=n)))

    stop = multiprocessing.Event()
    spinners = [multiprocessing.Process(target=spin, args=(stop,), daemon=True) for _ in range(args.busy)]
    for s in spinners:
        s.start()
    try:
        return run_cases(runs, stand_in, workdir, args.keep, "startup_e2e")
    finally:
        stop.set()
        for s in spinners:
            s.join(5)
        if display:
            display.close()


if __name__ == "__main__":
    sys.exit(main())
