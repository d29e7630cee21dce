#include "platform/webview/events.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/text/json_literal.h"
#include "platform/text/json_scan.h"
#include "platform/webview/base64.h"
#include "platform/webview/session.h"

namespace qv::webview {

namespace json_scan = text::json_scan;
using text::append_json_string;

namespace {

bool same_ascii_text(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// ---- readers --------------------------------------------------------------------------------

std::optional<PausedRequest> scan_request_paused(std::string_view params) {
  json_scan::Scanner scan(params);
  PausedRequest paused;
  Request& request = paused.request;
  std::string buffer;
  std::string_view text;
  bool has_id = false, has_request = false, has_method = false, has_url = false, has_headers = false;
  bool has_frame = false, has_type = false;
  std::string type;
  bool has_entries = false, has_post_data = false, post_data = false;
  const auto read_text = [&](json_scan::Scanner& s, bool& seen, std::string& out) {
    if (std::exchange(seen, true) || !s.string(text, buffer)) return false;
    out.assign(text);
    return true;
  };
  const auto read_request = [&](std::string_view name, json_scan::Scanner& s) {
    if (name == "method") return read_text(s, has_method, request.method);
    if (name == "url") return read_text(s, has_url, request.url);
    if (name == "headers") {
      if (std::exchange(has_headers, true)) return false;
      request.headers.reserve(16);  // a page's request has about a dozen: room for them at once
      return s.object([&](std::string_view header, json_scan::Scanner& v) {
        if (!v.string(text, buffer)) return false;
        request.headers.emplace_back(header, text);
        return true;
      });
    }
    if (name == "postDataEntries") {
      if (std::exchange(has_entries, true)) return false;
      return s.array([&](json_scan::Scanner& entry) {
        std::string bytes;
        bool has_bytes = false;
        const bool read_entry = entry.object([&](std::string_view member, json_scan::Scanner& v) {
          return member == "bytes" ? read_text(v, has_bytes, bytes) : v.skip_value();
        });
        if (auto decoded = base64_decode(bytes); read_entry && decoded) request.body += *decoded;
        return read_entry;
      });
    }
    if (name == "hasPostData") {
      if (std::exchange(has_post_data, true) || (s.peek() != 't' && s.peek() != 'f')) return false;
      post_data = s.peek() == 't';
      return s.skip_value();
    }
    return s.skip_value();
  };
  const bool read = scan.object([&](std::string_view name, json_scan::Scanner& s) {
    if (name == "requestId") return read_text(s, has_id, request.token.request_id);
    if (name == "frameId") return read_text(s, has_frame, paused.frame);
    if (name == "request") return !std::exchange(has_request, true) && s.object(read_request);
    if (name == "resourceType") return read_text(s, has_type, type);
    // A response held before it commits comes once per start: the full reader takes it.
    if (name.starts_with("response")) return false;
    return s.skip_value();
  });
  // Any other shape (a member of another type or given twice, a header that is not a text) is
  // left to the full reader. Headers come in name order, as that reader gives them.
  const auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
  // The engine writes them sorted already: looked over once, then sorted only when they are not.
  if (!std::is_sorted(request.headers.begin(), request.headers.end(), by_name))
    std::sort(request.headers.begin(), request.headers.end(), by_name);
  const auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (!read || !scan.at_end() || !has_id || !has_request ||
      std::adjacent_find(request.headers.begin(), request.headers.end(), same_name) != request.headers.end())
    return std::nullopt;
  paused.complete = has_entries || !post_data;
  paused.document = type == "Document";
  return paused;
}

PausedRequest read_request_paused(const Json& params) {
  const Json& req = params.value("request", Json::object());
  PausedRequest paused;
  Request& request = paused.request;
  request.token.request_id = string_member(params, "requestId");
  paused.frame = string_member(params, "frameId");
  paused.document = string_member(params, "resourceType") == "Document";
  request.method = string_member(req, "method");
  request.url = string_member(req, "url");
  if (auto h = req.find("headers"); h != req.end() && h->is_object())
    for (auto& [name, value] : h->items())
      if (value.is_string()) request.headers.emplace_back(name, value.get<std::string>());

  if (auto entries = req.find("postDataEntries"); entries != req.end() && entries->is_array()) {
    for (const auto& entry : *entries)
      if (auto bytes = base64_decode(string_member(entry, "bytes"))) request.body += *bytes;
  } else if (req.value("hasPostData", false)) {
    paused.complete = false;
  }
  auto status = params.find("responseStatusCode");
  paused.response = status != params.end() || params.contains("responseErrorReason");
  if (status != params.end() && status->is_number_integer()) {
    const int code = status->get<int>();
    bool location = false;
    if (auto h = params.find("responseHeaders"); h != params.end() && h->is_array())
      for (const auto& header : *h)
        if (same_ascii_text(string_member(header, "name"), "location")) location = true;
    paused.redirect = location && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
  }
  return paused;
}

std::optional<BindingCall> scan_binding_called(std::string_view params) {
  json_scan::Scanner scan(params);
  std::string_view name, payload;
  std::string name_buffer, payload_buffer;
  std::int64_t context = 0;
  bool has_name = false, has_payload = false, has_context = false;
  const bool read = scan.object([&](std::string_view key, json_scan::Scanner& s) {
    if (key == "name") return !std::exchange(has_name, true) && s.string(name, name_buffer);
    if (key == "payload") return !std::exchange(has_payload, true) && s.string(payload, payload_buffer);
    if (key == "executionContextId") return !std::exchange(has_context, true) && s.integer(context);
    return s.skip_value();
  });
  // Any other shape is left to the full reader.
  if (!read || !scan.at_end() || !has_name || !has_payload || !has_context) return std::nullopt;
  // A payload with escapes was decoded into its buffer, which is taken rather than copied (it
  // may be large).
  const bool decoded = payload.data() == payload_buffer.data();
  return BindingCall{std::string(name), decoded ? std::move(payload_buffer) : std::string(payload),
                     static_cast<long>(context)};
}

std::optional<BindingCall> read_binding_called(const Json& params) {
  auto context = params.find("executionContextId");
  if (context == params.end() || !context->is_number_integer()) return std::nullopt;
  return BindingCall{string_member(params, "name"), string_member(params, "payload"), context->get<long>()};
}

// ---- the engine's handling ------------------------------------------------------------------

void Engine::on_event_text(std::string_view method, std::string_view params, std::string_view session_id) {
  // Every call brings one of these two (a binding call through window.ipc, or a request to the
  // bridge host): they are read straight from the text when they can be.
  const auto found = sessions_.find(session_id);
  Session* session = found != sessions_.end() ? found->second.get() : nullptr;
  if (method == "Runtime.bindingCalled") {
    if (auto call = scan_binding_called(params)) {
      if (session) deliver_message(*session, call->name, call->context, call->payload);
      return;
    }
  } else if (method == "Fetch.requestPaused") {
    if (auto paused = scan_request_paused(params)) {
      if (!session) return fail_request(session_id, paused->request.token.request_id);  // a target already gone
      return take_request(*session, std::move(*paused));
    }
  }
  Json parsed = Json::parse(params, nullptr, false);
  if (!parsed.is_object()) return;
  if (method == "Runtime.bindingCalled") {
    if (auto call = read_binding_called(parsed); call && session)
      deliver_message(*session, call->name, call->context, call->payload);
  } else if (method == "Fetch.requestPaused") {
    PausedRequest paused = read_request_paused(parsed);
    if (!session) return fail_request(session_id, paused.request.token.request_id);
    take_request(*session, std::move(paused));
  } else {
    on_event(method, parsed, session_id);
  }
}

// Gives a request to the page's client, once its body is complete (fetched when it was too
// large to come with the event). A request of any other target is refused, and so is one that
// speaks for a local host's origin from a document the client did not serve.
void Engine::take_request(Session& session, PausedRequest paused) {
  Request& request = paused.request;
  if (paused.response) {
    // A start document's response: it commits once the page's set-up is answered. A redirect
    // commits nothing, and its next request goes out at once.
    std::string params = "{\"requestId\":";
    append_json_string(params, request.token.request_id);
    params.push_back('}');
    if (auto held = held_starts_.find(session.id); held != held_starts_.end() && !paused.redirect)
      held->second.emplace_back("Fetch.continueRequest", std::move(params));
    else connection_.send_text("Fetch.continueRequest", params, session.id);
    return;
  }
  PageClient* client = session.client();
  if (!client) return fail_request(session.id, request.token.request_id);
  request.token.session = session.id;
  if (paused.document) {
    // Remembered with its navigation, so that the document it commits counts as served only
    // when the client answers this request.
    if (auto navigation = navigating_.find(paused.frame); navigation != navigating_.end())
      document_requests_[session.id + '\n' + request.token.request_id] = navigation->second;
  } else {
    const auto origin =
        std::ranges::find_if(request.headers, [](const auto& h) { return same_ascii_text(h.first, "origin"); });
    if (origin != request.headers.end() && !from_served_document(session, paused.frame, origin->second))
      return fail_request(session.id, request.token.request_id);
  }
  Page* page = session.page;
  request.sender = session.document_context(paused.frame);
  if (paused.complete) return client->on_request(*page, std::move(request));
  if (client->on_request_head(*page, request)) return;

  // The body was too large to come with the event: ask for it.
  auto held = std::make_shared<Request>(std::move(request));
  connection_.send("Fetch.getRequestPostData", {{"requestId", held->token.request_id}}, session.id,
                   [page, held](DevToolsConnection::Result r) {
                     std::optional<std::string> data;
                     if (r) {
                       data = string_member(*r, "postData");
                       if (r->value("base64Encoded", false)) data = base64_decode(*data);
                     }
                     if (!data) {
                       // A request whose body cannot be read is answered here, without the client.
                       page->respond(held->token, {400, "Bad Request", {}, {}});
                       return;
                     }
                     held->body = std::move(*data);
                     if (!page->closed_ && page->settings_.client)
                       page->settings_.client->on_request(*page, std::move(*held));
                   });
}

void Engine::deliver_message(Session& session, std::string_view binding, long context, std::string_view payload) {
  PageClient* client = session.client();
  if (!client) return;
  if (binding == kWindowBinding) {
    // Only the layer's own world of a top-level page has this binding.
    if (session.type == "page") client->on_window_changed(*session.page);
    return;
  }
  if (binding != kBinding) return;
  // The sender is the context the engine says ran the call, in a frame with a committed
  // document, and it speaks for the security origin the engine gave that context; nothing the
  // page says about itself counts. Replies go back to that same context.
  auto sender = session.contexts.find(context);
  if (sender == session.contexts.end()) return;
  const Session::Context& from = sender->second;
  if (!session.frames.contains(from.frame)) return;
  // An opaque origin comes as "null" or as "://"; so does anything else that names no host.
  std::string_view origin = from.origin;
  const std::size_t separator = origin.find("://");
  if (separator == std::string_view::npos || separator == 0 || separator + 3 == origin.size()) origin = "null";
  else if (!from_served_document(session, from.frame, origin)) origin = "null";
  client->on_message(*session.page, payload, origin, ScriptContext{session.id, from.unique_id});
}

// ---- documents of the local hosts -----------------------------------------------------------

bool Engine::is_local_origin(std::string_view origin) const {
  return std::ranges::any_of(local_origins_, [&](const std::string& local) { return same_ascii_text(local, origin); });
}

// The client answered a held request; when it was a document's, its navigation's document is
// one the client served.
void Engine::served_document(const RequestToken& token) {
  // Asked for every answer, held for the few documents in flight: no key is made when none is.
  if (document_requests_.empty()) return;
  auto request = document_requests_.find(token.session + '\n' + token.request_id);
  if (request == document_requests_.end()) return;
  served_navigations_.push_back(std::move(request->second));
  document_requests_.erase(request);
  // Kept for a few more navigations: long enough for this one to commit (or be cancelled).
  if (served_navigations_.size() > 64) served_navigations_.pop_front();
}

// Whether a document of `frame` may speak for `origin`: any origin but a local host's, and a
// local host's only from a document the client served itself (never one that came from
// anywhere else: the network, the engine's prefetch or prerender cache).
bool Engine::from_served_document(const Session& session, std::string_view frame, std::string_view origin) const {
  if (!is_local_origin(origin)) return true;
  auto document = session.frames.find(std::string(frame));
  return document != session.frames.end() && document->second.served;
}

void Engine::fail_request(std::string_view session, std::string_view request_id) {
  if (ended_) return;
  document_requests_.erase(std::string(session) + '\n' + std::string(request_id));
  std::string params = "{\"requestId\":";
  append_json_string(params, request_id);
  params.append(",\"errorReason\":\"BlockedByClient\"}");
  if (hold_start_answer(session, "Fetch.failRequest", params)) return;
  connection_.send_text("Fetch.failRequest", params, session);
}

}  // namespace qv::webview
