"""The end-to-end cases: a fixture page and what its report must hold.

To add a case: put the page in fixtures/ (include /fixtures/e2e.js and call e2e.run(async () =>
findings)), then add a Case here. The page is served as the start page /beta/?desktop=1 of the
remote application host; `www_page` is what the second remote host serves at the same path;
`headers` are extra response headers of the start page (e.g. a Content-Security-Policy).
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
    # Where the report must come from: "app" or "www".
    report_from: str = "app"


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
        "http": "pending",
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
        # The path set's constants ("pathSep" "\\", "pathDelimiter" ";", "pathFixed" True) are
        # reported too; expect them here once the path set is registered.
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
