/*
 * Implements the HTTP transport of command calls. A request is checked in stages: head, then
 * invoke key, then body. The parsed IpcRequest goes to route_call with a reply callback that turns
 * the command's IpcReply into a 200 response carrying the Shell-Response outcome and the CORS
 * headers. The head parse takes the path as the command, then reads the content type, the invoke
 * key, the Origin (through an optional OriginMemo) and the Shell-Callback and Shell-Error numbers.
 * It stops at the first problem with a message that becomes a 500 text reply.
 * serve_ipc_request_head and ipc_request_head_decides run the same head parse, so a request can be
 * decided before its body is read.
 */
#include "shell/bridge/http_transport.h"

#include "platform/text/media_type.h"
#include "platform/text/percent.h"
#include "platform/text/utf8.h"
#include "platform/url/url.h"
#include "shell/bridge/headers.h"
#include "shell/bridge/json_reader.h"

namespace qv::shell::bridge {
namespace {

// Refusals and failures are sent as text with the CORS headers, so the page's script can read the
// message.
HttpResponse plain_text(int status, std::string body) {
  HttpResponse response{status, {{"content-type", "text/plain"}}, std::move(body)};
  add_cors_headers(response);
  return response;
}

// The request path without query or fragment, from a full URL ("http://host/path?q") or a path.
std::string_view request_path(std::string_view url) {
  std::size_t start = 0;
  if (std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos && !url.starts_with("/")) {
    start = url.find('/', scheme_end + 3);
    if (start == std::string_view::npos) return {};
  }
  std::string_view path = url.substr(start);
  return path.substr(0, path.find_first_of("?#"));
}

// A header read as text: missing, not visible ASCII, or the value.
enum class HeaderState { missing, not_text, ok };
HeaderState read_text_header(const HeaderMap& headers, std::string_view name, std::string_view& value) {
  auto found = headers.find(name);
  if (!found) return HeaderState::missing;
  // A header that is present but holds bytes other than tab and printable ASCII is reported apart
  // from a missing one.
  if (!is_visible_ascii(*found)) return HeaderState::not_text;
  value = *found;
  return HeaderState::ok;
}

struct IdHeaderTexts {
  std::string_view name, missing, not_text, not_number;
};
constexpr IdHeaderTexts kCallbackTexts{"Shell-Callback", "missing Shell-Callback header",
                                       "Shell callback header value must be a string",
                                       "Shell callback header value must be a numeric string"};
constexpr IdHeaderTexts kErrorTexts{"Shell-Error", "missing Shell-Error header",
                                    "Shell error header value must be a string",
                                    "Shell error header value must be a numeric string"};

std::expected<std::uint32_t, std::string> read_id_header(const HeaderMap& headers, const IdHeaderTexts& texts) {
  std::string_view value;
  switch (read_text_header(headers, texts.name, value)) {
    case HeaderState::missing:
      return std::unexpected(std::string(texts.missing));
    case HeaderState::not_text:
      return std::unexpected(std::string(texts.not_text));
    case HeaderState::ok:
      break;
  }
  // "12" gives 12, while "-1", "1.0" or a value above 4294967295 get the not_number message.
  if (auto id = parse_u32(value)) return *id;
  return std::unexpected(std::string(texts.not_number));
}

// The body parse compares the request's media type to these two with ==; any other type is refused
// there.
const text::MediaType kOctetStream{"application", "octet-stream", {}};
const text::MediaType kJson{"application", "json", {}};

}  // namespace

void add_cors_headers(HttpResponse& response) {
  response.headers.set("access-control-allow-origin", "*");
  response.headers.set("access-control-expose-headers", std::string(kResponseHeader));
}

// JSON text becomes the body as it is, and raw bytes switch the content type. The remaining
// alternative is written with write_json and marks the outcome "error". The status is 200 in every
// case, so the page reads success or failure from the Shell-Response header.
HttpResponse send_ipc_reply(IpcReply reply) {
  // Every reply of a call carries these four headers, each once: written straight in.
  std::string_view content_type = "application/json", outcome = "ok";
  std::string body;
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, JsonText>) {
          body = std::move(r.text);
        } else if constexpr (std::is_same_v<T, RawBytes>) {
          content_type = "application/octet-stream";
          body = std::move(r.bytes);
        } else {
          outcome = "error";
          body = write_json(r.value);
        }
      },
      reply);
  std::vector<std::pair<std::string, std::string>> headers;
  headers.reserve(4);
  headers.emplace_back("content-type", content_type);
  headers.emplace_back(kResponseHeader, outcome);
  headers.emplace_back("access-control-allow-origin", "*");
  headers.emplace_back("access-control-expose-headers", kResponseHeader);
  // The headers go straight into the HeaderMap constructor, which skips the duplicate scan that
  // set() would run for each one.
  return HttpResponse{200, HeaderMap(std::move(headers)), std::move(body)};
}

const std::optional<url::Url>& OriginMemo::parse(std::string_view origin) {
  // Only the last origin is kept: a different text is parsed again and replaces it. A failed parse
  // is kept as nullopt, so repeating a bad origin costs no second parse.
  if (!filled_ || origin != text_) {
    text_.assign(origin);
    auto parsed = url::parse(origin);
    url_ = parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
    filled_ = true;
  }
  return url_;
}

std::expected<IpcRequestHead, std::string> parse_ipc_request_head(const HttpRequest& http, OriginMemo* origins) {
  IpcRequestHead head;
  IpcRequest& request = head.request;
  const HeaderMap& headers = http.headers;

  std::string_view path = request_path(http.url);
  // The path is percent-decoded and invalid UTF-8 replaced, so "/a%20b" gives the command "a b".
  if (path.starts_with('/')) path.remove_prefix(1);
  request.command = text::utf8_lossy(text::percent_decode(path));

  // A missing content type, or one that is not visible ASCII, leaves the octet-stream default; a
  // visible one that fails to parse fails the request.
  if (auto header = headers.find("content-type"); header && is_visible_ascii(*header)) {
    auto parsed = text::parse_media_type(*header);
    if (!parsed) return std::unexpected("unknown content type");
    head.content_type = std::move(*parsed);
  }

  std::string_view key;
  switch (read_text_header(headers, "Shell-Invoke-Key", key)) {
    case HeaderState::missing:
      return std::unexpected("missing Shell-Invoke-Key header");
    case HeaderState::not_text:
      return std::unexpected("Shell invoke key header value must be a string");
    case HeaderState::ok:
      request.invoke_key = std::string(key);
      break;
  }

  std::string_view origin;
  switch (read_text_header(headers, "Origin", origin)) {
    case HeaderState::missing:
      return std::unexpected("missing Origin header");
    case HeaderState::not_text:
      return std::unexpected("Origin header value must be a string");
    case HeaderState::ok:
      break;
  }
  OriginMemo once;  // when the caller keeps none: this request's own
  // The reference points into either the caller's memo or the local one; the Url is copied into
  // the request before the local memo goes away.
  const std::optional<url::Url>& caller = (origins ? *origins : once).parse(origin);
  if (!caller) return std::unexpected("Origin header is not a valid URL");
  request.caller = *caller;

  // The callback header is checked before the error header, so when both are bad the callback
  // message is the one reported.
  auto callback = read_id_header(headers, kCallbackTexts);
  if (!callback) return std::unexpected(std::move(callback.error()));
  request.callback = *callback;
  auto error = read_id_header(headers, kErrorTexts);
  if (!error) return std::unexpected(std::move(error.error()));
  request.error = *error;
  return head;
}

std::expected<IpcRequest, std::string> parse_ipc_request_body(IpcRequestHead head, HttpRequest http) {
  IpcRequest& request = head.request;
  // An octet-stream body is kept as bytes, unread; an empty JSON body stands for an empty object.
  if (head.content_type == kOctetStream) {
    request.body = RawBytes{std::move(http.body)};
  } else if (head.content_type == kJson) {
    if (http.body.empty()) {
      request.body = nlohmann::json::object();
    } else {
      auto value = read_json(http.body);
      if (!value) return std::unexpected(std::move(value.error()));
      request.body = std::move(*value);
    }
  } else {
    return std::unexpected("content type " + head.content_type.serialize() + " is not implemented");
  }
  // The headers are moved in only after the body parse succeeds, so a failed parse returns no
  // request.
  request.headers = std::move(http.headers);
  return std::move(request);
}

std::expected<IpcRequest, std::string> parse_ipc_request(HttpRequest http) {
  auto head = parse_ipc_request_head(http);
  if (!head) return std::unexpected(std::move(head.error()));
  return parse_ipc_request_body(std::move(*head), std::move(http));
}

// A non-POST request is left to the full serve. Unlike serve_ipc_request_head, this calls
// key_matches rather than admit_key and sends nothing.
bool ipc_request_head_decides(const Bridge& bridge, const HttpRequest& head) {
  if (head.method != "POST") return false;
  auto parsed = parse_ipc_request_head(head);
  return !parsed || !bridge.key_matches(parsed->request.invoke_key);
}

bool serve_ipc_request_head(const Bridge& bridge, const std::weak_ptr<WebView>& webview, const HttpRequest& head,
                            Deferral& deferral) {
  if (head.method != "POST") return false;  // answered without a body anyway
  // A view that is already gone makes this serve the whole request, and serve_ipc_request then
  // answers 500.
  if (webview.expired()) return false;
  auto parsed = parse_ipc_request_head(head);
  if (!parsed) {
    deferral(plain_text(500, std::move(parsed.error())));
    return true;
  }
  // True when admit_key refuses the key: the request is then left without any reply.
  return !bridge.admit_key(parsed->request.invoke_key);  // a wrong key: no reply, the body never read
}

void serve_ipc_request(const Bridge& bridge, const std::weak_ptr<WebView>& webview, HttpRequest request,
                       Deferral deferral, std::shared_ptr<WebView> caller, OriginMemo* origins) {
  if (request.method == "OPTIONS") {
    // The preflight reply allows any request header, so the page can send the Shell-* headers.
    HttpResponse preflight{200, {{"access-control-allow-headers", "*"}}, {}};
    add_cors_headers(preflight);
    deferral(std::move(preflight));
    return;
  }
  if (request.method != "POST") {
    deferral(plain_text(405, "only POST and OPTIONS are allowed"));
    return;
  }
  std::shared_ptr<WebView> view = webview.lock();
  if (!view) {
    deferral(plain_text(500, "failed to acquire webview reference"));
    return;
  }
  // The head first, then the key, then the body: a call with a wrong key costs no parse of its
  // body, and the page sees the same order of checks whatever the body holds.
  auto head = parse_ipc_request_head(request, origins);
  if (!head) {
    deferral(plain_text(500, std::move(head.error())));
    return;
  }
  if (!bridge.admit_key(head->request.invoke_key)) return;  // released unanswered: the page gets nothing
  auto parsed = parse_ipc_request_body(std::move(*head), std::move(request));
  if (!parsed) {
    deferral(plain_text(500, std::move(parsed.error())));
    return;
  }
  // The command's scripts run in caller when it is given, otherwise in the registered view. The
  // reply lambda ignores the name and number arguments and only forwards the reply.
  route_call(bridge, caller ? caller : view, std::move(*parsed),
             [deferral = std::move(deferral)](const std::shared_ptr<WebView>& webview, std::string_view, IpcReply reply,
                                              std::uint32_t, std::uint32_t) mutable {
               HttpResponse response = send_ipc_reply(std::move(reply));
               // A command that replies from a worker thread: the request is completed on the main one.
               if (webview->is_current_thread()) return deferral(std::move(response));
               // The deferral and response are moved into the posted task, so the request is
               // answered later on the view's thread.
               webview->post([deferral = std::move(deferral), response = std::move(response)]() mutable {
                 deferral(std::move(response));
               });
             });
}

}  // namespace qv::shell::bridge
