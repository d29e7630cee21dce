#!/usr/bin/env python3
"""What a reply to a posted message costs the engine in each form it could take, printed, never
asserted.

    reply_cost.py --dump build/dump_page_scripts [--replies 2000] [--rounds 6] [--pipelined]
                  [--reply-bytes N] [--forms TEXT ...] [--chromium chromium]

One headless engine, one DevTools pipe, one tab with the shell's document scripts on a small page.
The page registers callbacks as `invoke` does; the harness then hands them replies in each form
below (a call of the fixed function with the id and the text, or an evaluated callback script;
the context addressed by its unique id or by its number), alternating the forms round by round,
and reads the CPU time of the renderer and of the rest of the engine (browser, helpers) around
each batch. By default one reply at a time, each answered before the next goes (as a page's
sequential calls); --pipelined writes a batch at once, which leaves out the wake-up per message
and so shows each form's own cost with less noise. The reply is the apple call's 50-byte error
text, or with --reply-bytes a JSON object of about that size. Prints, per form, the medians per
reply: renderer CPU, the rest's CPU, wall time and the bytes sent, with the difference to the
call of the fixed function.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from anchor_bench import cpu_ns, tree  # noqa: E402
from scripts_cost import IPC_SCRIPT, Pipe, serve  # noqa: E402

TEXT = '"Apple Calendar is only available in the Mac app."'
FUNCTION = "function (id, text) { window.__SHELL_INTERNALS__.runCallback(id, JSON.parse(text)) }"


def tree_cpu(root):
    """(browser and its helpers, renderers) CPU ns."""
    browser = renderer = 0
    for pid in tree(root):
        try:
            kind = b"--type=renderer" in Path(f"/proc/{pid}/cmdline").read_bytes()
        except OSError:
            continue
        if kind:
            renderer += cpu_ns(pid)
        else:
            browser += cpu_ns(pid)
    return browser, renderer


def send_all(pipe, batch, session):
    """Writes every reply at once, then reads every answer: the engine's cost per message without
    a wake-up per message."""
    first = pipe.next_id + 1
    data = bytearray()
    for method, params in batch:
        pipe.next_id += 1
        data += json.dumps({"id": pipe.next_id, "method": method, "params": params,
                            "sessionId": session}).encode() + b"\0"
    view = memoryview(bytes(data))
    while view:
        n = os.write(pipe.to_engine, view)
        view = view[n:]
    last = pipe.next_id
    pipe.wait(lambda m: m.get("id") == last, timeout=120)
    return len(data)


def forms(unique_id, context_id, TEXT):
    """name -> (method, params of one reply for callback `id`)."""
    text_arg = json.dumps(TEXT)
    return {
        "callFunctionOn, unique id": lambda id: (
            "Runtime.callFunctionOn",
            {"functionDeclaration": FUNCTION, "uniqueContextId": unique_id,
             "arguments": [{"value": id}, {"value": TEXT}]}),
        "callFunctionOn, context id": lambda id: (
            "Runtime.callFunctionOn",
            {"functionDeclaration": FUNCTION, "executionContextId": context_id,
             "arguments": [{"value": id}, {"value": TEXT}]}),
        "evaluate script, unique id": lambda id: (
            "Runtime.evaluate",
            {"expression": f"window.__SHELL_INTERNALS__.runCallback({id}, {TEXT})", "uniqueContextId": unique_id}),
        "evaluate script, context id": lambda id: (
            "Runtime.evaluate",
            {"expression": f"window.__SHELL_INTERNALS__.runCallback({id}, {TEXT})", "contextId": context_id}),
        "callFunctionOn, one argument": lambda id: (
            "Runtime.callFunctionOn",
            {"functionDeclaration": "function (a) { window.__SHELL_INTERNALS__.runCallback(a[0], JSON.parse(a[1])) }",
             "uniqueContextId": unique_id, "arguments": [{"value": [id, TEXT]}]}),
        "evaluate JSON.parse script, unique id": lambda id: (
            "Runtime.evaluate",
            {"expression": f"window.__SHELL_INTERNALS__.runCallback({id}, JSON.parse({text_arg}))",
             "uniqueContextId": unique_id}),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True, help="the dump_page_scripts tool")
    parser.add_argument("--replies", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--reply-bytes", type=int, default=0,
                        help="reply with a JSON object of about this size (default: the apple call's error)")
    parser.add_argument("--forms", nargs="*", help="only the forms whose names hold one of these")
    parser.add_argument("--pipelined", action="store_true",
                        help="write a batch's replies at once (no wake-up per reply)")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()
    global TEXT
    if args.reply_bytes:
        # A JSON object of about that size, as a command's structured result.
        n = max(1, args.reply_bytes // 24)
        TEXT = json.dumps({f"k{i}": [i, "some text", True] for i in range(n)}, separators=(",", ":"))

    dumped = json.loads(subprocess.run([args.dump, "0123456789abcdefghij"], check=True, capture_output=True,
                                       timeout=30).stdout)
    scripts = [IPC_SCRIPT] + dumped["document_scripts"]
    server = serve()
    url = f"http://127.0.0.1:{server.server_address[1]}/page"
    profile = tempfile.mkdtemp(prefix="qv-reply-cost-")
    pipe = Pipe(args.chromium, profile)
    results = {}
    try:
        target = pipe.send("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
        session = pipe.send("Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
        pipe.send("Page.enable", session=session)
        pipe.send("Runtime.enable", session=session)
        for script in scripts:
            pipe.send("Page.addScriptToEvaluateOnNewDocument", {"source": script}, session=session)
        pipe.send("Page.navigate", {"url": url}, session=session)
        pipe.wait(lambda m: m.get("method") == "Page.domContentEventFired" and m.get("sessionId") == session)
        created = [e for e in pipe.events if e.get("method") == "Runtime.executionContextCreated"
                   and e.get("sessionId") == session and e["params"]["context"]["origin"].startswith("http")]
        context = created[-1]["params"]["context"]
        unique_id, context_id = context["uniqueId"], context["id"]
        pipe.events.clear()

        def register(n):
            expr = (f"Array.from({{length: {n}}}, () => window.__SHELL_INTERNALS__.transformCallback("
                    "(v) => { window.__last = v }, true))")
            return pipe.send("Runtime.evaluate", {"expression": expr, "returnByValue": True,
                                                  "uniqueContextId": unique_id}, session=session)["result"]["result"]["value"]

        made = {k: v for k, v in forms(unique_id, context_id, TEXT).items()
                if not args.forms or k == "callFunctionOn, unique id" or any(f in k for f in args.forms)}
        for name, form in made.items():  # warm up every form
            for id in register(50):
                method, params = form(id)
                pipe.send(method, params, session=session)
        for r in range(args.rounds):
            order = list(made.items())
            if r % 2:
                order.reverse()
            for name, form in order:
                ids = register(args.replies)
                batch = [form(id) for id in ids]
                before, t0 = tree_cpu(pipe.proc.pid), time.monotonic()
                if args.pipelined:
                    sent = send_all(pipe, batch, session)
                else:
                    sent = sum(len(json.dumps({"id": 0, "method": m, "params": p, "sessionId": session}))
                               for m, p in batch)
                    for method, params in batch:
                        pipe.send(method, params, session=session)
                after = tree_cpu(pipe.proc.pid)
                wall = time.monotonic() - t0
                cpu = (after[0] - before[0], after[1] - before[1])
                last = pipe.send("Runtime.evaluate", {"expression": "window.__last", "returnByValue": True,
                                                      "uniqueContextId": unique_id}, session=session)
                if last["result"]["result"].get("value") != json.loads(TEXT):
                    raise SystemExit(f"{name}: the callback did not receive the reply: {last}")
                results.setdefault(name, []).append((cpu[1] / args.replies / 1000, cpu[0] / args.replies / 1000,
                                                     wall / args.replies * 1e6, sent / args.replies))
                pipe.events.clear()
    finally:
        pipe.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    print(f"{'pipelined' if args.pipelined else 'one reply at a time'}, {len(TEXT)}-byte reply, "
          f"{args.replies} replies a batch, {args.rounds} rounds (medians); load "
          f"{os.getloadavg()[0]:.1f}")
    base = {k: statistics.median(x[k] for x in results["callFunctionOn, unique id"]) for k in (0, 1)}
    for name, rows in results.items():
        r, b = (statistics.median(x[k] for x in rows) for k in (0, 1))
        print(f"  {name:40s} renderer {r:6.1f} us/reply ({r - base[0]:+.1f}), browser {b:6.1f} "
              f"({b - base[1]:+.1f}), wall {statistics.median(x[2] for x in rows):6.1f} us, "
              f"{statistics.median(x[3] for x in rows):4.0f} bytes sent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
