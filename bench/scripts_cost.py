#!/usr/bin/env python3
"""What the injected page scripts cost every document, printed, never asserted.

    scripts_cost.py --dump build-api/dump_page_scripts [--runs 200] [--chromium chromium]

One headless engine, one DevTools pipe, two tabs: one gets the shell's document-creation scripts
(the engine layer's `window.ipc`, marker, invoke, metadata, bridge bundle, the path and event
sets' scripts and the global script API), the other gets none. Both load the same small page from
a local server, alternately, and the page's own navigation timing gives the time to
DOMContentLoaded. Prints the medians and their ratio.
"""

import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = b"""<!doctype html><meta charset="utf-8"><title>small page</title>
<style>body{font:14px sans-serif}</style>
<h1>Quillvane</h1><p>A small page with a little script.</p><ul><li>one<li>two<li>three</ul>
<script>document.title = document.querySelectorAll('li').length + ' items'</script>
"""
# The engine layer's own first script, as the shell's pages see it.
IPC_SCRIPT = "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: function (m) {} }) })"


class Pipe:
    """The DevTools protocol over --remote-debugging-pipe: NUL-delimited JSON on fds 3 and 4."""

    def __init__(self, chromium, profile):
        to_engine_r, self.to_engine = os.pipe()
        self.from_engine, from_engine_w = os.pipe()
        argv = [chromium, "--headless=new", "--remote-debugging-pipe", f"--user-data-dir={profile}",
                "--no-first-run", "--disable-gpu", "about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")

        def fds():
            os.dup2(to_engine_r, 3)
            os.dup2(from_engine_w, 4)

        self.proc = subprocess.Popen(argv, preexec_fn=fds, close_fds=False,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_engine_r)
        os.close(from_engine_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_engine, json.dumps(message).encode() + b"\0")
        return self.wait(lambda m: m.get("id") == self.next_id)

    def read_one(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("the engine did not answer in time")
            chunk = os.read(self.from_engine, 1 << 16)
            if not chunk:
                raise EOFError("the engine went away")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def wait(self, match, timeout=20):
        for i, event in enumerate(self.events):
            if match(event):
                return self.events.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            message = self.read_one(deadline)
            if match(message):
                if "error" in message:
                    raise RuntimeError(message["error"])
                return message
            if "method" in message:
                self.events.append(message)

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=5)


def serve():
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("content-type", "text/html; charset=utf-8")
            self.send_header("content-length", str(len(PAGE)))
            self.send_header("cache-control", "no-store")
            self.end_headers()
            self.wfile.write(PAGE)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_tab(pipe, scripts):
    target = pipe.send("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
    session = pipe.send("Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
    pipe.send("Page.enable", session=session)
    for script in scripts:
        pipe.send("Page.addScriptToEvaluateOnNewDocument", {"source": script}, session=session)
    return session


def time_to_dcl(pipe, session, url):
    pipe.events = [e for e in pipe.events if e.get("sessionId") != session]
    pipe.send("Page.navigate", {"url": url}, session=session)
    pipe.wait(lambda m: m.get("method") == "Page.domContentEventFired" and m.get("sessionId") == session)
    expr = "performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd"
    reply = pipe.send("Runtime.evaluate", {"expression": expr, "returnByValue": True}, session=session)
    return reply["result"]["result"]["value"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True, help="the dump_page_scripts tool")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()

    dumped = json.loads(subprocess.run([args.dump, "0123456789abcdefghij"], check=True, capture_output=True,
                                       timeout=30).stdout)
    scripts = [IPC_SCRIPT] + dumped["document_scripts"]
    scripts.append(dumped["global_api"])
    size = sum(len(s.encode()) for s in scripts)

    server = serve()
    url = f"http://127.0.0.1:{server.server_address[1]}/page"
    profile = tempfile.mkdtemp(prefix="qv-scripts-cost-")
    pipe = Pipe(args.chromium, profile)
    try:
        with_scripts = open_tab(pipe, scripts)
        without = open_tab(pipe, [])
        for session in (with_scripts, without):  # warm up both tabs
            for _ in range(5):
                time_to_dcl(pipe, session, url)
        times = {"with": [], "without": []}
        for i in range(args.runs):
            order = [("with", with_scripts), ("without", without)]
            if i % 2:
                order.reverse()
            for name, session in order:
                times[name].append(time_to_dcl(pipe, session, f"{url}?{i}"))
    finally:
        pipe.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    with_ms, without_ms = statistics.median(times["with"]), statistics.median(times["without"])
    print(f"injected scripts: {len(scripts)} scripts, {size} bytes")
    print(f"time to DOMContentLoaded, median of {args.runs} loads each (same engine, same pipe):")
    print(f"  without scripts: {without_ms:7.2f} ms (p90 {statistics.quantiles(times['without'], n=10)[-1]:.2f})")
    print(f"  with scripts:    {with_ms:7.2f} ms (p90 {statistics.quantiles(times['with'], n=10)[-1]:.2f})")
    print(f"  ratio: {with_ms / without_ms:.3f}x (goal at most 1.1x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
