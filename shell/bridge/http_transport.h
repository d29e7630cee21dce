// Transport A: a POST per call to the bridge's request host, answered through the engine's
// deferral.
#pragma once

#include <memory>

#include "shell/bridge/call.h"
#include "shell/bridge/router.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::bridge {

inline constexpr std::string_view kResponseHeader = "Shell-Response";

// Answers one request: OPTIONS gets the preflight reply, POST is parsed and routed, any other
// method gets 405. `webview` is the web view the handler was registered for. The deferral runs
// on that web view's thread: a reply sent from another thread goes there through its post().
void serve_ipc_request(const Bridge& bridge, const std::weak_ptr<WebView>& webview, HttpRequest request,
                       Deferral deferral);

// The HTTP reply for a command's reply, CORS headers included.
HttpResponse send_ipc_reply(IpcReply reply);

// "access-control-allow-origin: *" and "access-control-expose-headers: Shell-Response".
void add_cors_headers(HttpResponse& response);

// The parse of a POST, in the order the page relies on; the error is the 500 reply's message.
std::expected<IpcRequest, std::string> parse_ipc_request(HttpRequest request);

}  // namespace qv::shell::bridge
