// The two events that every bridge call brings, read into plain values: a request paused at
// an intercepted URL (Fetch.requestPaused) and a call of the window.ipc binding
// (Runtime.bindingCalled). Each has a fast reader straight from the event's text, beside the
// full reader over the parsed params. The fast one takes only the common, well-formed shape
// (nullopt for anything else, which then goes to the full one) and gives exactly what the full
// one gives for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/webview/devtools.h"
#include "platform/webview/page.h"

namespace qv::webview {

struct PausedRequest {
  Request request;        // its token's session is left empty: the event's session fills it
  bool complete = true;   // false: the body was too large to come with the event
  std::string frame;      // the frame it was made for (for a document, the frame it will show in)
  bool document = false;  // a navigation's request for a document
  // Held at the response stage (a start document, before it commits; see Engine::open_page)
  // rather than as a request, and whether its response is a redirect, which commits nothing.
  bool response = false;
  bool redirect = false;
  friend bool operator==(const PausedRequest&, const PausedRequest&) = default;
};

std::optional<PausedRequest> scan_request_paused(std::string_view params);
PausedRequest read_request_paused(const Json& params);

struct BindingCall {
  std::string name;
  std::string payload;
  long context = 0;  // the execution context that called
  friend bool operator==(const BindingCall&, const BindingCall&) = default;
};

std::optional<BindingCall> scan_binding_called(std::string_view params);
// nullopt when the params name no execution context.
std::optional<BindingCall> read_binding_called(const Json& params);

}  // namespace qv::webview
