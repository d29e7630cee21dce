// Transport A: a POST per call to the bridge's request host, answered through the engine's
// deferral.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/media_type.h"
#include "platform/url/url.h"
#include "shell/bridge/call.h"
#include "shell/bridge/router.h"
#include "shell/bridge/web_view_interface.h"

namespace qv::shell::bridge {

inline constexpr std::string_view kResponseHeader = "Shell-Response";

// The last origin read (a request's Origin header, or a posting context's origin) and what it
// parses to: a page's calls come from one origin, so a run of them costs one parse. Holds one entry; a call from another origin replaces it. Used on
// one thread.
class OriginMemo {
 public:
  // `origin` parsed as an absolute URL, or nothing when it is none: what url::parse gives.
  const std::optional<url::Url>& parse(std::string_view origin);

 private:
  bool filled_ = false;
  std::string text_;
  std::optional<url::Url> url_;
};

// Answers one request: OPTIONS gets the preflight reply, POST is parsed and routed, any other
// method gets 405. `webview` is the web view the handler was registered for. The deferral runs
// on that web view's thread: a reply sent from another thread goes there through its post().
// `caller`, when given, is the calling document's side of that web view: the call's scripts
// (event listener records, events, channel data) run there rather than in the page's main frame.
// `origins`, when given, reads the Origin header (kept by the caller for its next requests).
void serve_ipc_request(const Bridge& bridge, const std::weak_ptr<WebView>& webview, HttpRequest request,
                       Deferral deferral, std::shared_ptr<WebView> caller = nullptr, OriginMemo* origins = nullptr);

// The HTTP reply for a command's reply, CORS headers included.
HttpResponse send_ipc_reply(IpcReply reply);

// "access-control-allow-origin: *" and "access-control-expose-headers: Shell-Response".
void add_cors_headers(HttpResponse& response);

// The parse of a POST, in the order the page relies on; the error is the 500 reply's message.
std::expected<IpcRequest, std::string> parse_ipc_request(HttpRequest request);

// The same in two steps, so that the key can be checked before the body is read: the head
// (command, content type, key, caller, identifiers), then the body and the headers.
struct IpcRequestHead {
  IpcRequest request;  // without body and headers
  text::MediaType content_type{"application", "octet-stream", {}};
};
std::expected<IpcRequestHead, std::string> parse_ipc_request_head(const HttpRequest& request,
                                                                  OriginMemo* origins = nullptr);
std::expected<IpcRequest, std::string> parse_ipc_request_body(IpcRequestHead head, HttpRequest request);

// For a POST whose body has not been read yet (the engine holds large bodies back): answers it
// when its head decides it, a defect of the head (500) or a wrong key (no reply, and the
// standard-error line), and returns true; the body is then never needed. False: serve the
// whole request.
bool serve_ipc_request_head(const Bridge& bridge, const std::weak_ptr<WebView>& webview, const HttpRequest& head,
                            Deferral& deferral);
// Whether the head of a POST decides it (a defect of the head, or a wrong key), whatever the
// body holds. Does nothing else.
bool ipc_request_head_decides(const Bridge& bridge, const HttpRequest& head);

}  // namespace qv::shell::bridge
