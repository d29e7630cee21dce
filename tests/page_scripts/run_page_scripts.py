#!/usr/bin/env python3
"""Runs the shell's page scripts in headless Chromium and checks what fixture pages see.

The pages get the scripts as the web view would give them (the engine's `window.ipc` first, then
the document scripts in order, then the page's own script). A small stand-in answers the bridge's
request host the way the shell's side does, and the pages play the shell's posted-message side
themselves. Each fixture page writes its results as JSON into <pre id="result">.

Usage: run_page_scripts.py <dump_page_scripts binary> [<chromium>]
"""
import html
import http.server
import json
import re
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

KEY = "Qv0.tEsT-kEy:12345^&"  # 20 Z85 characters
HERE = Path(__file__).resolve().parent
PAGE_HOST = "page.test"

FAKE_IPC = """
window.__posted = []
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage(text) {
      window.__posted.push(text)
      if (window.__onPosted) window.__onPosted(text)
    }
  })
})
"""


def build_page(scripts, fixture):
    parts = ["<!doctype html><html><head><meta charset=utf-8>", "<script>" + FAKE_IPC + "</script>"]
    for script in scripts["document_scripts"]:
        if "</script" in script.lower():
            raise SystemExit("a document script holds </script>")
        parts.append("<script>" + script + "</script>")
    test = (HERE / "fixtures" / (fixture + ".js")).read_text()
    consts = {
        "KEY": KEY,
        "LISTEN_SCRIPT": scripts["listen_script"],
        "EVENT_SCRIPT": scripts["event_script"],
        "UNLISTEN_SCRIPT": scripts["unlisten_script"],
        "CALLBACK_FUNCTION": scripts["callback_function"],
        "CALLBACKS": scripts["callbacks"],
    }
    prelude = "".join("const %s = %s\n" % (k, json.dumps(v)) for k, v in consts.items())
    parts.append("<script>" + prelude + (HERE / "fixtures" / "harness.js").read_text() + test + "</script>")
    parts.append('</head><body><pre id="result"></pre></body></html>')
    return "".join(parts).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    scripts = None

    def log_message(self, *args):
        pass

    def send(self, status, headers, body=b""):
        self.send_response(status)
        headers = dict(headers)
        headers.setdefault("access-control-allow-origin", "*")
        headers.setdefault("access-control-expose-headers", "Shell-Response")
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def host(self):
        return (self.headers.get("Host") or "").split(":")[0]

    def do_GET(self):
        if self.host() != PAGE_HOST:
            return self.send(404, {"content-type": "text/plain"}, b"not found")
        fixture = self.path.lstrip("/").split("?")[0]
        if not re.fullmatch(r"[a-z_]+", fixture) or not (HERE / "fixtures" / (fixture + ".js")).exists():
            return self.send(404, {"content-type": "text/plain"}, b"no such fixture")
        headers = {"content-type": "text/html"}
        if fixture == "csp":
            headers["content-security-policy"] = "connect-src 'self'"
        self.send(200, headers, build_page(self.scripts, fixture))

    def do_OPTIONS(self):
        self.send(200, {"access-control-allow-headers": "*"})

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length") or 0))
        command = urllib.parse.unquote(self.path.split("?")[0][1:])
        ok = {"Shell-Response": "ok", "content-type": "application/json"}
        if command == "test|error":
            return self.send(200, {"Shell-Response": "error", "content-type": "application/json"}, b'{"code":1}')
        if command == "test|text500":
            return self.send(500, {"content-type": "text/plain"}, b"failed to acquire webview reference")
        if command == "test|bytes":
            return self.send(200, {"Shell-Response": "ok", "content-type": "application/octet-stream"}, bytes([1, 2, 3]))
        if command == "test|badjson":
            return self.send(200, ok, b"{")
        if command == "test|slow":
            time.sleep(0.3)
            return self.send(200, ok, b'"slow"')
        echo = {
            "command": command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("latin-1"),
            "bytes": list(body),
        }
        self.send(200, ok, json.dumps(echo).encode())


def run_fixture(chromium, port, fixture):
    cmd = [
        chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--host-resolver-rules=MAP ipc.localhost 127.0.0.1:%d, MAP %s 127.0.0.1:%d, MAP * ~NOTFOUND"
        % (port, PAGE_HOST, port),
        "--virtual-time-budget=15000", "--dump-dom", "http://%s/%s" % (PAGE_HOST, fixture),
    ]
    dom = subprocess.run(cmd, capture_output=True, text=True, timeout=120).stdout
    found = re.findall(r'<pre id="result">(.*?)</pre>', dom, re.S)
    if not found or not found[-1].strip():
        return [{"name": "the page reported nothing", "ok": False, "detail": dom[-2000:]}]
    return json.loads(html.unescape(found[-1]))


def main():
    dump = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 else "chromium"
    Handler.scripts = json.loads(subprocess.run([dump, KEY], capture_output=True, text=True, check=True).stdout)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    passed = failed = 0
    try:
        for fixture in sorted(p.stem for p in (HERE / "fixtures").glob("*.js") if p.stem != "harness"):
            for result in run_fixture(chromium, port, fixture):
                if result["ok"]:
                    passed += 1
                else:
                    failed += 1
                    print("FAIL %s: %s -- %s" % (fixture, result["name"], result.get("detail", "")))
    finally:
        server.shutdown()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
