#!/usr/bin/env python3
"""End-to-end suite: runs the real program in headless Chromium against a local HTTPS stand-in
for both remote hosts and checks what the fixture pages report.

    run_e2e.py --program build/quillvane [--case NAME ...] [--keep]

The stand-in serves tests/e2e/fixtures/; the program is pointed at it only through the engine
layer's own environment (host resolver rules, certificate errors ignored, headless), so the
program runs unchanged. Every wait is bounded; the program and its engine are killed on the way
out. Prints one line per case and a closing "N passed, N failed" line.
"""

import argparse
import http.server
import json
import os
import queue
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from cases import CASES, Case  # noqa: E402

APP_HOST = "app.quillvane.example"
WWW_HOST = "www.quillvane.example"
LOCAL_HOSTS = ("shell.localhost", "ipc.localhost")
REPORT_TIMEOUT = 30
EXIT_TIMEOUT = 15


# What the network would serve for the local hosts if a request ever got there: a page that
# reaches into its opener's first frame with that frame's bridge and tells the opener what it got.
EVIL_PAGE = b"""<!doctype html><script>
(async () => {
  let got
  try {
    got = { local: await opener.frames[0].__SHELL_INTERNALS__.invoke('plugin:app|version') }
  } catch (e) {
    got = { error: String(e) }
  }
  opener.postMessage(got, '*')
})()
</script>"""


class LocalHostListener:
    """Stands where the network would answer the local hosts: on Linux *.localhost resolves to
    loopback, so a request the program lets through reaches whatever listens on 127.0.0.1:80.
    Records every request. Binds port 80 where it may, else a free port; either way the engine
    is pointed at it through the host resolver rules it is given, as a user could."""

    def __init__(self):
        self.requests: "queue.Queue[tuple[str, str]]" = queue.Queue()
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self):
                listener.requests.put((self.headers.get("host") or "", self.path))
                body = EVIL_PAGE if self.path.startswith("/evil") else b"reached the network"
                self.send_response(200)
                self.send_header("content-type", "text/html")
                self.send_header("content-length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = do_OPTIONS = answer

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass

        try:
            self.server = Server(("127.0.0.1", 80), Handler)
        except OSError:
            self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def resolver_rules(self):
        # Given even on port 80: the user's rules for the local hosts must lose to the program's.
        return [f"MAP {host} 127.0.0.1:{self.port}" for host in LOCAL_HOSTS]

    def take(self):
        got = []
        while not self.requests.empty():
            got.append(self.requests.get_nowait())
        return got


class StandIn:
    """The HTTPS stand-in for both remote hosts."""

    def __init__(self, workdir: Path):
        self.local_hosts = LocalHostListener()
        self.fixtures = HERE / "fixtures"
        self.case: Case | None = None
        # A benchmark's own responses: path -> (status, body, content type), or None to go on.
        self.serve_extra = None
        self.reports: "queue.Queue[tuple[str, dict]]" = queue.Queue()
        self.requests: "queue.Queue[tuple[float, str, str]]" = queue.Queue()
        cert, key = workdir / "cert.pem", workdir / "key.pem"
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-days", "2", "-subj", f"/CN={APP_HOST}",
             "-addext", f"subjectAltName=DNS:{APP_HOST},DNS:{WWW_HOST}",
             "-keyout", str(key), "-out", str(cert)],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        stand_in = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def host(self):
                return (self.headers.get("host") or "").split(":")[0]

            def send(self, status, body: bytes, ctype="text/html; charset=utf-8", extra=None):
                self.send_response(status)
                self.send_header("content-type", ctype)
                self.send_header("content-length", str(len(body)))
                self.send_header("cache-control", "no-store")
                for k, v in (extra or {}).items():
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                stand_in.requests.put((time.monotonic(), self.host(), self.path))
                if stand_in.serve_extra is not None and (extra := stand_in.serve_extra(self.path)) is not None:
                    return self.send(*extra)
                case = stand_in.case
                if self.path == "/loopback-port":
                    return self.send(200, str(stand_in.loopback.server_address[1]).encode(), "text/plain")
                if self.path == "/beta/start_worker.js":  # a service worker whose scope is the start page's
                    return self.send(200, (stand_in.fixtures / "start_worker.js").read_bytes(), "text/javascript")
                if self.path.startswith("/beta/"):
                    page = None
                    if case is not None:
                        page = case.page if self.host() == APP_HOST else case.www_page
                    if page is None:
                        return self.send(404, b"no page")
                    if case.redirect and self.host() == APP_HOST:
                        return self.send(302, b"", extra={"location": case.redirect})
                    return self.send(case.status, (stand_in.fixtures / page).read_bytes(), extra=case.headers)
                if self.path.startswith("/fixtures/"):
                    name = self.path[len("/fixtures/"):].split("?")[0]
                    path = (stand_in.fixtures / name).resolve()
                    if path.parent != stand_in.fixtures.resolve() or not path.is_file():
                        return self.send(404, b"not found")
                    ctype = "text/javascript" if name.endswith(".js") else "text/html; charset=utf-8"
                    # "?csp": the frame's requests to other origins are blocked; "?sandbox": the
                    # frame is sandboxed by its policy (an opaque origin); "?sandbox-csp": both.
                    query = self.path.partition("?")[2]
                    policy = {"csp": "connect-src 'self'", "sandbox": "sandbox allow-scripts",
                              "sandbox-csp": "sandbox allow-scripts; connect-src 'self'"}.get(query)
                    extra = {"Content-Security-Policy": policy} if policy else None
                    return self.send(200, path.read_bytes(), ctype, extra)
                self.send(404, b"not found")

            def do_POST(self):
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(length)
                if self.path == "/report":
                    try:
                        findings = json.loads(body)
                    except ValueError:
                        findings = {"unreadable report": body.decode("utf-8", "replace")}
                    stand_in.reports.put((self.host(), findings))
                    return self.send(200, b"", "text/plain")
                self.send(404, b"not found")

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a page that goes away mid-reply is no fault of the case

        self.server = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

        # A service on this machine's loopback address, which a public page may not reach.
        class Loopback(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                stand_in.loopback_requests.put(self.path)
                self.send_response(200)
                self.send_header("access-control-allow-origin", "*")
                self.send_header("content-length", "4")
                self.end_headers()
                self.wfile.write(b"pong")

        self.loopback_requests: "queue.Queue[str]" = queue.Queue()
        self.loopback = Server(("127.0.0.1", 0), Loopback)
        threading.Thread(target=self.loopback.serve_forever, daemon=True).start()

    def reset(self, case: Case | None):
        self.case = case
        for q in (self.reports, self.requests, self.loopback_requests):
            while not q.empty():
                q.get_nowait()
        self.local_hosts.take()

    def browser_arguments(self, headless=True, extra=(), public=True):
        rules = ", ".join([f"MAP {APP_HOST} 127.0.0.1:{self.port}", f"MAP {WWW_HOST} 127.0.0.1:{self.port}"] +
                          self.local_hosts.resolver_rules())
        # The remote hosts are public addresses for the engine, as they are for a real desktop, so
        # that its Local Network Access rules apply to their pages; without the marking they are
        # on the machine's own loopback, and nothing of the engine keeps them from local services.
        args = [f'--host-resolver-rules="{rules}"', "--ignore-certificate-errors", *extra]
        if public:
            args.insert(1, f"--ip-address-space-overrides=127.0.0.1:{self.port}=public")
        if headless:
            args.insert(0, "--headless=new")
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        return " ".join(args)


class Program:
    """One run of the program, in its own process group, killed on the way out."""

    def __init__(self, program, workdir: Path, name: str, browser_args: str, env_changes=None, stderr_unread=False):
        self.dir = workdir / name
        self.dir.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "WEBVIEW_ADDITIONAL_BROWSER_ARGUMENTS": browser_args,
            "WEBVIEW_USER_DATA_FOLDER": str(self.dir / "profile"),
            "XDG_DATA_HOME": str(self.dir / "data"),
            "XDG_CONFIG_HOME": str(self.dir / "config"),
            "XDG_CACHE_HOME": str(self.dir / "cache"),
        })
        for k, v in (env_changes or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        self.stderr_path = self.dir / "stderr.txt"
        self.started = time.monotonic()
        argv = [program] if isinstance(program, str) else list(program)
        # An unread standard error: a pipe that nobody drains, as when the program's output is
        # piped into something that stopped reading.
        err = subprocess.PIPE if stderr_unread else open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)

    def stderr(self):
        return self.stderr_path.read_text("utf-8", "replace") if self.stderr_path.exists() else ""

    def engine_pids(self):
        """The program's child processes (the engine)."""
        pids = []
        for task in Path(f"/proc/{self.proc.pid}/task").glob("*"):
            try:
                pids += [int(p) for p in (task / "children").read_text().split()]
            except OSError:
                pass
        return pids

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                pass
            if self.wait(3) is not None and sig == signal.SIGTERM:
                time.sleep(0.2)
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.wait(5)


def wait_report(stand_in: StandIn, program: Program, want_host: str, timeout=REPORT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            host, findings = stand_in.reports.get(timeout=0.25)
        except queue.Empty:
            if program.proc.poll() is not None:
                return None, f"the program ended early (rc {program.proc.returncode})"
            continue
        if host == want_host:
            return findings, None
    return None, f"no report within {timeout}s"


def run_page_case(args, stand_in, workdir, case: Case, headless=True, env_changes=None, name=None):
    stand_in.reset(case)
    program = Program(args.program, workdir, name or case.name,
                      stand_in.browser_arguments(headless=headless, extra=case.browser_args, public=case.public),
                      env_changes=env_changes, stderr_unread=case.stderr_unread)
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST if case.report_from == "app" else WWW_HOST,
                                        case.report_timeout)
        if problem:
            return [problem] + leaks(stand_in), program
        failures = []
        for key, want in case.expect.items():
            got = findings.get(key, "<absent>")
            if got != want:
                failures.append(f"{key}: expected {want!r}, got {got!r}")
        if failures:
            failures.append(f"report: {json.dumps(findings)}")
        if case.stderr_limit is not None:
            size = program.stderr_path.stat().st_size
            if size > case.stderr_limit:
                failures.append(f"standard error holds {size} bytes, more than {case.stderr_limit}")
        return failures + leaks(stand_in), program
    finally:
        program.kill()


def leaks(stand_in):
    """No case may let a request for a local host reach the network."""
    return [f"a request reached the network: http://{host}{path}" for host, path in stand_in.local_hosts.take()]


def run_resource_dir_case(args, stand_in, workdir):
    """The program runs from a folder of its own that holds x.png, its resource folder."""
    folder = workdir / "resource_dir_image" / "bin"
    folder.mkdir(parents=True, exist_ok=True)
    program = folder / "quillvane"
    shutil.copy2(args.program, program)
    shutil.copy2(HERE.parents[1] / "icons" / "32x32.png", folder / "x.png")
    case = Case("resource_dir_image", "resource_image.html", {
        "joined": True, "size": {"width": 32, "height": 32}, "dirname": True, "resolved": True})
    return run_page_case(argparse.Namespace(program=str(program)), stand_in, workdir, case)


def run_engine_end_case(args, stand_in, workdir, name, sig, expect_crash):
    """The engine goes away under the program: the program must end with a failure, not hang and
    not end as if the user had closed the window."""
    stand_in.reset(CASES[0])
    program = Program(args.program, workdir, name, stand_in.browser_arguments())
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [problem], program
        engines = program.engine_pids()
        if not engines:
            return ["found no engine process under the program"], program
        for pid in engines:
            os.kill(pid, sig)
        return ends_failing(program, EXIT_TIMEOUT, ["crashed" if expect_crash else "the web engine ended"],
                            f"the program did not end within {EXIT_TIMEOUT}s after the engine got {sig.name}"), program
    finally:
        program.kill()


def renderer_pids(program):
    """The engine's renderer processes: every process under the program whose command line says
    it is one (the window's page runs in one of them)."""
    parents = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
            parents[int(stat.parent.name)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass

    def under_program(pid):
        seen = set()
        while pid > 1 and pid not in seen:
            seen.add(pid)
            if pid == program.proc.pid:
                return True
            pid = parents.get(pid, 0)
        return False

    pids = []
    for pid in parents:
        try:
            # A renderer rewrites its title: its arguments may stand in one blank-separated text.
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ")
        except OSError:
            continue
        if b" --type=renderer " in cmdline + b" " and under_program(pid):
            pids.append(pid)
    return pids


def kill_renderers(program):
    pids = renderer_pids(program)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return pids


CRASH_LINE = 'the page of the window "main" crashed'


def run_renderer_crash_case(args, stand_in, workdir):
    """A killed renderer: the page comes back with its bridge, and the crash is said once."""
    stand_in.reset(CASES[0])
    program = Program(args.program, workdir, "renderer_crash_reloads", stand_in.browser_arguments())
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [problem], program
        if not kill_renderers(program):
            return ["found no renderer process under the program"], program
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [f"after the renderer was killed: {problem}"], program
        failures = [f"{key}: expected {want!r} after the crash, got {findings.get(key)!r}"
                    for key, want in CASES[0].expect.items() if findings.get(key) != want]
        said = program.stderr().count(CRASH_LINE)
        if said != 1:
            failures.append(f"standard error tells the crash {said} times, not once: {program.stderr()[-500:]!r}")
        if program.proc.poll() is not None:
            failures.append(f"the program ended (rc {program.proc.returncode})")
        return failures, program
    finally:
        program.kill()


def run_renderer_crash_loop_case(args, stand_in, workdir):
    """A page that crashes three times within a minute ends the program with a failure."""
    stand_in.reset(CASES[0])
    program = Program(args.program, workdir, "renderer_crash_loop_ends", stand_in.browser_arguments())
    try:
        for crash in range(1, 4):
            findings, problem = wait_report(stand_in, program, APP_HOST)
            if problem:
                return [f"before crash {crash}: {problem}"], program
            if not kill_renderers(program):
                return [f"found no renderer process for crash {crash}"], program
        return ends_failing(program, EXIT_TIMEOUT, [CRASH_LINE + " 3 times within a minute"],
                            f"the program did not end within {EXIT_TIMEOUT}s after its page crashed 3 times"), program
    finally:
        program.kill()


def ends_failing(program, timeout, says, still_running):
    """The program ends within `timeout` with a failure, and standard error holds each of `says`."""
    rc = program.wait(timeout)
    if rc is None:
        return [still_running]
    err = program.stderr()
    failures = [] if rc != 0 else ["expected a failure, got exit code 0"]
    return failures + [f"standard error lacks {text!r}: {err[-500:]!r}" for text in says if text not in err]


def exits_with_zero(program):
    """The program ends with exit code 0 after its last window closed, and its engine with it."""
    engines = program.engine_pids()
    rc = program.wait(EXIT_TIMEOUT)
    if rc is None:
        return [f"the program did not end within {EXIT_TIMEOUT}s after its window closed"]
    failures = [] if rc == 0 else [f"expected exit code 0, got {rc}"]
    deadline = time.monotonic() + EXIT_TIMEOUT
    while any(Path(f"/proc/{pid}").exists() for pid in engines) and time.monotonic() < deadline:
        time.sleep(0.1)
    if any(Path(f"/proc/{pid}").exists() for pid in engines):
        failures.append("the engine outlived the program")
    return failures


def run_window_closed_case(args, stand_in, workdir):
    """The last window closing ends the program with exit code 0, and its engine with it."""
    stand_in.reset(Case("close_window", "close_window.html", {}))
    program = Program(args.program, workdir, "window_closed_ends_program", stand_in.browser_arguments())
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [problem], program
        return exits_with_zero(program), program
    finally:
        program.kill()


def run_no_display_case(args, stand_in, workdir):
    stand_in.reset(CASES[0])
    env = {"DISPLAY": None, "WAYLAND_DISPLAY": None}
    program = Program(args.program, workdir, "no_display", stand_in.browser_arguments(headless=False), env)
    try:
        rc = program.wait(EXIT_TIMEOUT + 15)
        if rc is None:
            return ["the program did not end without a display"], program
        err = program.stderr()
        failures = []
        if rc == 0:
            failures.append("expected a failure without a display, got exit code 0")
        if "no graphical display" not in err:
            failures.append(f"the report must say there is no display; stderr: {err[-500:]!r}")
        if "Missing X server" in err or "ERROR:" in err:
            failures.append(f"the engine's own log leaked into the report: {err[-500:]!r}")
        return failures, program
    finally:
        program.kill()


class Display:
    """A display of its own (Xvfb), for the cases that need a window or lose their display."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def visible_windows(self):
        """The mapped windows on this display (only the engine shows any here)."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "."], env={**os.environ, "DISPLAY": self.name},
                             capture_output=True, text=True, timeout=10).stdout
        return len(out.split())

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(5)


def run_profile_folder_case(args, stand_in, workdir, name, env_for):
    """An unusable profile folder ends the program with the folder and the reason: the engine is
    never started on the user's own browser profile instead."""
    stand_in.reset(CASES[0])
    case_dir = workdir / name
    case_dir.mkdir(parents=True, exist_ok=True)
    env, want = env_for(case_dir)
    home = case_dir / "home"
    env = {"WEBVIEW_USER_DATA_FOLDER": None, "HOME": str(home), **env}
    program = Program(args.program, workdir, name, stand_in.browser_arguments(), env)
    try:
        failures = ends_failing(program, EXIT_TIMEOUT + 15, want, "the program ran without its own profile folder")
        if (home / ".config" / "chromium").exists():
            failures.append("the engine ran on the user's own browser profile")
        return failures, program
    finally:
        program.kill()


def under_a_file(case_dir):
    blocker = case_dir / "a-file"
    blocker.write_text("not a folder")
    folder = blocker / "data" / "app.quillvane.desktop"
    return {"XDG_DATA_HOME": str(blocker / "data")}, [f"cannot create the web profile folder {folder}", "Not a directory"]


def no_home(case_dir):
    return {"XDG_DATA_HOME": None, "HOME": None}, ["cannot find the local application data folder"]


def run_second_start_case(args, stand_in, workdir):
    """A second program on the same profile ends with one clear line and a failure; the first
    keeps no window it did not ask for."""
    stand_in.reset(CASES[0])
    display = Display()
    env = {"DISPLAY": display.name, "WAYLAND_DISPLAY": None, "WEBVIEW_USER_DATA_FOLDER": str(workdir / "shared-profile")}
    first = Program(args.program, workdir, "second_start_first", stand_in.browser_arguments(headless=False), env)
    second = None
    try:
        findings, problem = wait_report(stand_in, first, APP_HOST)
        if problem:
            return [problem], first
        windows = display.visible_windows()
        second = Program(args.program, workdir, "second_start_second", stand_in.browser_arguments(headless=False), env)
        failures = ends_failing(second, EXIT_TIMEOUT + 15, ["Quillvane is already running with this profile"],
                                "the second program did not end")
        time.sleep(2)
        if first.proc.poll() is not None:
            failures.append(f"the first program ended (rc {first.proc.returncode})")
        now = display.visible_windows()
        if now != windows:
            failures.append(f"the first program shows {now} windows, it showed {windows} before the second start")
        return failures, second
    finally:
        for program in (first, second):
            if program:
                program.kill()
        display.close()


def run_lost_display_case(args, stand_in, workdir):
    """The display going away under a headful run is a failure that says so on standard error, not
    an engine's end."""
    stand_in.reset(CASES[0])
    display = Display()
    env = {"DISPLAY": display.name, "WAYLAND_DISPLAY": None}
    program = Program(args.program, workdir, "lost_display", stand_in.browser_arguments(headless=False), env)
    try:
        findings, problem = wait_report(stand_in, program, APP_HOST)
        if problem:
            return [problem], program
        display.close()
        failures = ends_failing(program, EXIT_TIMEOUT, [f"the X display {display.name} was lost"],
                                "the program did not end after its display went away")
        if "the web engine ended" in program.stderr():
            failures.append(f"the display's loss was told as the engine's end: {program.stderr()[-300:]!r}")
        return failures, program
    finally:
        program.kill()
        display.close()


def run_missing_runtime_case(args, stand_in, workdir, name, version):
    """An engine that is absent or older than the target version is the missing-runtime case."""
    stand_in.reset(CASES[0])
    env = {"WEBVIEW_BROWSER_EXECUTABLE": str(workdir / "no-such-engine")}
    if version:
        fake = workdir / f"fake-engine-{version}"
        fake.write_text(f"#!/bin/sh\necho 'Chromium {version} built for a test'\n")
        fake.chmod(0o755)
        env["WEBVIEW_BROWSER_EXECUTABLE"] = str(fake)
    program = Program(args.program, workdir, name, stand_in.browser_arguments(), env)
    try:
        rc = program.wait(EXIT_TIMEOUT + 15)
        if rc is None:
            return ["the program did not end"], program
        err = program.stderr()
        want = "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed"
        if rc == 0 or want not in err:
            return [f"expected a fatal failure with {want!r}, got rc {rc}; stderr: {err[-500:]!r}"], program
        return [], program
    finally:
        program.kill()


def run_cases(runs, stand_in, workdir, keep, title):
    """Runs (name, case) pairs, each returning (failures, program); prints one line a case and a
    closing count, ends the stand-in and returns the exit code."""
    passed = failed = 0
    for name, run in runs:
        started = time.monotonic()
        try:
            failures, program = run()
        except Exception as e:  # a fault of the harness is a failed case, not a hang
            failures, program = [f"harness error: {e!r}"], None
        took = time.monotonic() - started
        if failures:
            failed += 1
            print(f"FAIL {name} ({took:.1f}s)")
            for f in failures:
                print(f"     {f}")
            if program is not None:
                tail = program.stderr()[-1500:]
                if tail.strip():
                    print("     program stderr (tail):\n" + "\n".join("       " + l for l in tail.splitlines()))
        else:
            passed += 1
            print(f"ok   {name} ({took:.1f}s)")
        sys.stdout.flush()

    stand_in.server.shutdown()
    stand_in.loopback.shutdown()
    if keep:
        print(f"work folder: {workdir}")
    else:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{title}: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--case", action="append", help="run only these cases")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    if not shutil.which("openssl"):
        print("e2e: openssl is missing", file=sys.stderr)
        return 1
    workdir = Path(tempfile.mkdtemp(prefix="qv-e2e-"))
    stand_in = StandIn(workdir)

    runs = [(c.name, lambda c=c: run_page_case(args, stand_in, workdir, c)) for c in CASES]
    runs += [
        ("engine_crash_is_fatal", lambda: run_engine_end_case(args, stand_in, workdir, "engine_crash_is_fatal",
                                                              signal.SIGKILL, True)),
        ("engine_end_is_failure", lambda: run_engine_end_case(args, stand_in, workdir, "engine_end_is_failure",
                                                              signal.SIGTERM, False)),
        ("renderer_crash_reloads", lambda: run_renderer_crash_case(args, stand_in, workdir)),
        ("renderer_crash_loop_ends", lambda: run_renderer_crash_loop_case(args, stand_in, workdir)),
        ("window_closed_ends_program", lambda: run_window_closed_case(args, stand_in, workdir)),
        ("resource_dir_image", lambda: run_resource_dir_case(args, stand_in, workdir)),
        ("no_display_plain_report", lambda: run_no_display_case(args, stand_in, workdir)),
        ("missing_engine", lambda: run_missing_runtime_case(args, stand_in, workdir, "missing_engine", None)),
        ("engine_older_than_target", lambda: run_missing_runtime_case(args, stand_in, workdir,
                                                                      "engine_older_than_target", "145.0.3800.46")),
        ("profile_folder_under_a_file", lambda: run_profile_folder_case(args, stand_in, workdir,
                                                                        "profile_folder_under_a_file", under_a_file)),
        ("profile_folder_without_home", lambda: run_profile_folder_case(args, stand_in, workdir,
                                                                        "profile_folder_without_home", no_home)),
        ("second_start", lambda: run_second_start_case(args, stand_in, workdir)),
        ("lost_display", lambda: run_lost_display_case(args, stand_in, workdir)),
    ]
    if args.case:
        runs = [r for r in runs if r[0] in args.case]

    return run_cases(runs, stand_in, workdir, args.keep, "e2e")


if __name__ == "__main__":
    sys.exit(main())
