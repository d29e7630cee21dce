"""The end-to-end cases: a fixture page and what its report must hold.

To add a case: put the page in fixtures/ (include /fixtures/e2e.js and call e2e.run(async () =>
findings)), then add a Case here. The page is served as the start page /beta/?desktop=1 of the
remote application host; `www_page` is what the second remote host serves at the same path;
`headers` are extra response headers of the start page (e.g. a Content-Security-Policy), `status` its
status and `redirect` where it redirects to first.
Each expectation key must be in the report with exactly the given value.
"""

from dataclasses import dataclass, field


@dataclass
class Case:
    name: str
    page: str
    expect: dict
    www_page: str | None = None
    headers: dict = field(default_factory=dict)
    # The start page's status, and a path of the application host it redirects to (302) first.
    status: int = 200
    redirect: str | None = None
    # Where the report must come from: "app" or "www".
    report_from: str = "app"
    # Extra engine arguments (e.g. to let pages open popups without a click).
    browser_args: tuple = ()
    # The most standard error may hold at the end, in bytes (None: no limit).
    stderr_limit: int | None = None
    # Standard error is a pipe that nobody reads.
    stderr_unread: bool = False
    # Seconds the page has to report (a flood of calls takes the engine a while).
    report_timeout: int = 30
    # Whether the remote hosts are marked public for the engine (see run_e2e.StandIn).
    public: bool = True


APPLE_MESSAGE = "Apple Calendar is only available in the Mac app."

CASES = [
    Case("apple_transport_a", "apple.html", {
        "isShell": True,
        "ipcFrozen": True,
        "bindingHidden": True,
        "settled": "rejected",
        "error": APPLE_MESSAGE,
        "transportA": True,
    }),
    Case("preflight", "preflight.html", {
        "postStatus": 500,
        "postBody": "missing Shell-Invoke-Key header",
        "getStatus": 405,
        "getBody": "only POST and OPTIONS are allowed",
    }),
    Case("wrong_key", "wrong_key.html", {
        "http": "failed",
        "posted": "pending",
        "after": APPLE_MESSAGE,
    }),
    Case("second_host_refused", "go_to_local_page.html", {
        "host": "www.quillvane.example",
        "isShell": True,
        "error": "Command apple not allowed by ACL",
    }, www_page="second_host.html", report_from="www"),
    Case("local_page_origin", "local_page.html", {
        "status": 200,
        "contentType": "text/html",
        "fallback": True,
    }),
    Case("event_listen_emit", "event.html", {
        "settled": True,
        "event": "e2e-ping",
        "payload": {"n": 42},
    }),
]

# The page-side bridge: globals, transports, error texts and events.
CASES += [
    Case("bridge_globals", "globals.html", {
        "isShell": True,
        "internals": True,
        "enumerableMembers": ["plugins"],
        "metadata": {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}},
        "pattern": True,
        "ipcFrozen": True,
        "callbacksMap": True,
        "pathSep": "/",
        "pathDelimiter": ":",
        "pathFixed": True,
        "listenerRunner": True,
        "eventInternals": True,
        "convertFileSrc": "http://ipc.localhost/a%20b",
        "strictWrite": "TypeError",
        "replies": ["0.4.0", "Quillvane"],
        "callbacksLeft": 0,
    }),
    Case("apple_transport_b", "apple_transport_b.html", {
        "settled": "rejected",
        "error": APPLE_MESSAGE,
        "warnings": 1,
        "version": "0.4.0",
        "argumentError": "invalid args `arg` for command `apple`: command apple missing required key arg",
        "longReply": "the path",
    }, headers={"Content-Security-Policy": "connect-src 'self'"}),
    Case("argument_errors", "argument_errors.html", {
        "empty": "invalid args `op` for command `apple`: command apple missing required key op",
        "noArg": "invalid args `arg` for command `apple`: command apple missing required key arg",
        "integer": "invalid args `op` for command `apple`: invalid type: integer `5`, expected a string",
        "float": "invalid args `op` for command `apple`: invalid type: floating point `1.5`, expected a string",
        "nullOp": "invalid args `op` for command `apple`: invalid type: null, expected a string",
        "sequence": "invalid args `op` for command `apple`: invalid type: sequence, expected a string",
        "bytes": "invalid args `op` for command `apple`: command apple expected a value for key op but the IPC "
                 "call used a bytes payload",
        "eventName": "invalid args `event` for command `listen`: Event name must include only alphanumeric "
                     "characters, `-`, `/`, `:` and `_`.",
        "eventTarget": "invalid args `target` for command `emit_to`: unknown variant `Tray`, expected one of "
                       "`Any`, `AnyLabel`, `Window`, `Webview`, `WebviewWindow`",
        "tray": "plugin tray not found",
        "refused": "Command plugin:app|exit not allowed by ACL",
    }),
    Case("event_targets", "event_targets.html", {
        "listenersFixed": True,
        "noPrototypes": True,
        "records": [[True, {"kind": "Window", "label": "main"}], [True, {"kind": "Any"}]],
        "delivered": ["main:t:1", "any:t:1", "any:t:2", "main:t:3", "any:t:3"],
        "afterUnlisten": ["main:t:4"],
    }),
]

# The first document the window shows already has the bridge, over either transport, and the
# blank page the window opened with is gone from the history.
_FIRST_DOCUMENT = {"isShell": True, "internals": True, "ipc": True, "error": APPLE_MESSAGE, "historyLength": 1}
CASES += [
    Case("first_document_transport_a", "first_document.html", _FIRST_DOCUMENT),
    Case("first_document_transport_b", "first_document.html", _FIRST_DOCUMENT,
         headers={"Content-Security-Policy": "connect-src 'self'"}),
    # The start page answered with an error status, or reached through a redirect.
    Case("first_document_error_status", "first_document.html", _FIRST_DOCUMENT, status=500),
    Case("first_document_redirected", "first_document.html", _FIRST_DOCUMENT, redirect="/fixtures/first_document.html"),
]

# The global script API `__SHELL__` through the real bridge. The fixtures watch the bridge's HTTP
# requests by wrapping the page's `fetch` (api_watch.js); `invoke` itself is never replaced.
def _sent(cmd, body):
    return [{"cmd": cmd, "body": body}]


def _refused(cmd, body):
    return {"ok": False, "error": f"Command {cmd} not allowed by ACL", "sent": _sent(cmd, body)}


CASES += [
    Case("global_api", "global_api.html", {
        "sameObject": True,
        "namespaces": ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
                       "webviewWindow", "window"],
        "allFrozen": True,
        "strictAssign": "TypeError",
        "memberCounts": {"app": 18, "core": 11, "dpi": 6, "event": 5, "image": 2, "menu": 8, "mocks": 4,
                         "path": 35, "tray": 1, "webview": 3, "webviewWindow": 3, "window": 17},
        "topWritable": True,
        "shellVersion": {"ok": True, "value": "1.0.0", "sent": _sent("plugin:app|shell_version", {})},
        "exit": _refused("plugin:app|exit", {"code": 0}),
        "names": ["Quillvane", "0.4.0", "app.quillvane.desktop"],
        "channelInOrder": {"got": ["a", "b"], "heldBeforeEnd": True, "heldAfterEnd": False},
        "channelEarlyEnd": {"got": ["only"], "heldAfterEarlyEnd": True, "heldAfterMessage": False},
        "channelJson": True,
        "round": [3, -3, True],
        "tagged": [1, 2],
        "sizeJson": '{"Logical":{"width":1,"height":2}}',
        "logicalJson": '{"width":1,"height":2}',
        "physical": '{"x":2,"y":4}',
        "separators": {"ok": True, "value": ["/", ":"], "sent": []},
        "appDataSent": _sent("plugin:path|resolve_directory", {"directory": 14}),
        "appDataFolder": True,
        "baseDirectory": [14, "AppData"],
        "pathOps": ["a/b/d", "/x/z/", "/x", "y", ".gz", True, False],
        "listenTargets": [{"kind": "Any"}, {"kind": "AnyLabel", "label": "main"}],
        "listenHandlerIsId": True,
        "unlistenSent": [["plugin:event|unlisten", ["event", "eventId"]]],
        "shellEvent": "shell://close-requested",
        "once": [1],
        "checkPermissions": _refused("plugin:window|check_permissions", {}),
        "mockErrors": ["TypeError", "TypeError", "TypeError", "TypeError"],
        "invokeAfterMocks": "Quillvane",
        "metadataAfterMocks": "main",
        "pluginListener": ["plugin:app|register_listener"],
    }),
    Case("global_api_classes", "global_api_classes.html", {
        "currentWindow": ["main", 0],
        "isMaximized": {"sent": _sent("plugin:window|is_maximized", {"label": "main"}), "type": "boolean", "ok": True},
        "setTitle": _refused("plugin:window|set_title", {"label": "main", "value": "x"}),
        "windowListenTarget": {"kind": "Window", "label": "main"},
        "createError": {"ok": True, "value": {"event": "shell://error", "id": -1,
                                              "payload": "Command plugin:window|create not allowed by ACL"}},
        "skipSent": 0,
        "localUnlistenTwice": [1],
        "sizeConstraints": _refused("plugin:window|set_size_constraints", {
            "label": "main",
            "value": {"minWidth": None, "minHeight": None, "maxWidth": {"Logical": 800}, "maxHeight": None}}),
        "setSize": {"label": "main", "value": {"Logical": {"width": 3, "height": 4}}},
        "attention": {"label": "main", "value": {"type": "Critical"}},
        "webviewPosition": {"sent": _sent("plugin:webview|webview_position", {"label": "main"}), "ok": True,
                            "physical": True},
        "webviewWindowClose": _sent("plugin:window|close", {"label": "nope"}),
        "closeIsWindows": True,
        "webviewWindowTarget": {"kind": "WebviewWindow", "label": "main"},
        "webviewTarget": {"kind": "Webview", "label": "main"},
        "eventMembersHidden": True,
        "tray": {"calls": 17, "errors": ["plugin tray not found"]},
        "itemFromKind": [True, 1, "a", "Check", True, "MenuItem"],
        "menuAfterAppend": [["x", "MenuItem"], ["c", "Check"]],
        "menuChecked": [True, False],
        "menuGet": [True, True],
        "menuText": "C",
        "menuAfterRemove": [["x", "MenuItem"]],
        "menuRemovedAt": [True, "x", []],
        "menuCycle": "a submenu cannot be an item of itself or of its own items",
        "menuClosed": True,
        "defaultMenu": ["Submenu", "Submenu", "Submenu"],
        "popup": "menus cannot be shown on this platform",
        "imageNew": [{"height": 1, "width": 2}, [255, 0, 0, 255, 0, 255, 0, 128]],
        "imageFromBytes": [{"height": 1, "width": 2}, [255, 0, 0, 255, 0, 255, 0, 128]],
        "imageClosed": True,
        "transformImage": [None, "p", True],
        # The close handler ran, the API's destroy was refused, and the page lived on to report.
        "closeRequested": {"handled": True, "unhandled": ["Command plugin:window|destroy not allowed by ACL"]},
    }),
]

# What a page may send: a payload too deep for native code is the reader's error and the next call
# is served; lone surrogates arrive as U+FFFD; arguments that cannot be encoded leave no callback.
_TOO_DEEP = "parse error: arrays and objects nested deeper than 512 levels"
_PAGE_INPUT = {
    "next": APPLE_MESSAGE,
    "surrogates": {"k\ufffd": "a\ufffdb", "pair": "\U0001F600"},
    "encoding": "TypeError",
    "callbacksLeft": 0,
}
CASES += [
    Case("page_input_transport_a", "page_input.html", {
        **_PAGE_INPUT, "deep": _TOO_DEEP, "deepConsole": [], "command": "sent over HTTP", "consoleErrors": []}),
    Case("page_input_transport_b", "page_input.html", {
        **_PAGE_INPUT, "deep": "pending", "deepConsole": [_TOO_DEEP],
        "command": "Command apple\ufffd not allowed by ACL", "consoleErrors": []},
         headers={"Content-Security-Policy": "connect-src 'self'"}),
]

# The suites run with the remote hosts marked public: the engine keeps their pages from loopback
# services (the check is on), and the bridge still answers them over HTTP.
CASES += [
    Case("public_address_space", "public_page.html", {"loopback": "refused", "version": "0.4.0"}),
]

# Every target the engine makes: popups reach no local host on the network and get no bridge,
# workers of every kind start, replies go back to the frame that called, and a flood of calls
# with a wrong key neither stalls the app nor fills standard error.
_POPUPS = ("--disable-popup-blocking",)
_FLOOD = {"flood": {"failed": 5000}, "after": APPLE_MESSAGE, "inTime": True}
CASES += [
    Case("popup_local_hosts_intercepted", "popup_local_host.html", {"opened": True}, browser_args=_POPUPS),
    Case("popup_cannot_reach_framed_local_page", "attack_app.html", {"framed": 1, "evil": "none"},
         report_from="www", browser_args=_POPUPS),
    Case("workers_start", "workers.html", {
        "serviceWorker": "activated",
        "service": "pong:refused",
        "shared": "pong:refused",
        # A dedicated worker's requests are its page's: held for the program, which answers them.
        "dedicated": "pong:answered",
    }),
    Case("frame_replies_reach_the_frame", "iframe_calls_top.html", {
        "frame": {"apple": APPLE_MESSAGE, "emit": True, "consoleErrors": 1},
        "topLogged": [],
    }),
    Case("wrong_key_flood", "wrong_key_flood_top.html", _FLOOD, stderr_limit=1_000_000, report_timeout=120),
    Case("wrong_key_flood_unread_stderr", "wrong_key_flood_top.html", _FLOOD, stderr_unread=True, report_timeout=120),
    # A storm of calls from a page that has just loaded: each is answered once, and so is the next
    # one. (Far larger storms stall in the engine itself, whose renderer holds an open file for
    # every answered request until the page reads it: bench/storm_bench.py shows it.)
    Case("call_storm", "storm.html", {
        "calls": 2000, "outcomes": {APPLE_MESSAGE: 2000}, "next": APPLE_MESSAGE,
    }, report_timeout=180),
]

# Listening to the window's close-requested event hands no page the user's activation: no popup
# gets past the popup blocker (on, as the engine has it by default), no full screen, no clipboard,
# and a refused top page whose application frame listens stays without activation too.
CASES += [
    Case("close_listen_grants_no_activation", "close_listen_no_gesture.html", {
        "activation": {"isActive": False, "hasBeenActive": False},
        "popups": 0,
        "fullscreen": False,
        "clipboard": False,
    }),
    Case("close_listen_in_frame_leaves_top_inactive", "go_to_local_page.html", {
        "frame": "listening",
        "top": {"isActive": False, "hasBeenActive": False},
        "popup": False,
    }, www_page="close_listen_frame_top.html", report_from="www"),
]

# Nothing for the local hosts leaves the engine, whatever asks: the engine's own speculation
# service (prefetch, prerender) from the app page and from the refused second host, sockets and
# event streams, with the remote hosts marked public or not. The runner's listener must see
# nothing, and the window shows the program's page at the local page origin.
_CAME_BACK = {"host": "www.quillvane.example", "cameBack": True}
_LOCAL_SOCKETS = {"ipcSocket": "failed", "shellSocket": "failed", "secureSocket": "failed", "events": "failed"}
for _public, _suffix in ((True, ""), (False, "_not_public")):
    CASES += [
        Case(f"speculative_prefetch_stays_local{_suffix}", "speculation_prefetch.html", _CAME_BACK,
             www_page="speculation_prefetch.html", report_from="www", public=_public),
        Case(f"speculative_prerender_stays_local{_suffix}", "speculation_prerender.html", _CAME_BACK,
             www_page="speculation_prerender.html", report_from="www", public=_public),
        Case(f"local_sockets_stay_local{_suffix}", "local_websocket.html", _LOCAL_SOCKETS, public=_public),
    ]

# The caller is the security origin of the frame that calls: a sandboxed frame of the app's own
# host has an opaque origin and is refused on both transports (over HTTP with the reader's error,
# as a posted message by no answer at all); a plain frame of that host is answered on both.
_OPAQUE = "Origin header is not a valid URL"
CASES += [
    Case("sandboxed_frames_refused", "sandboxed_frames.html", {
        "plainHttp": "0.4.0", "plainPosted": "0.4.0",
        "attributeHttp": _OPAQUE, "attributePosted": "pending",
        "policyHttp": _OPAQUE, "policyPosted": "pending",
    }),
]

# Listener records, events and their removal belong to the document that listened: app frames
# inside the refused second host hear their own events over either transport, and the top page
# sees neither the records nor the events, even when it registers the handler ids it would read.
_HEARD_FIVE = {"listened": True, "emitted": 5, "heard": [1, 2, 3, 4, 5]}
CASES += [
    Case("frame_listener_in_refused_top", "go_to_second_host.html", {
        "host": "www.quillvane.example",
        "http": {**_HEARD_FIVE, "transportB": False},
        "posted": {**_HEARD_FIVE, "transportB": True},
        "topHeard": [],
        "recordsSeen": 0,
    }, www_page="frame_listener_top.html", report_from="www", report_timeout=60),
]
