// What the bridge needs of a web view, and the HTTP shapes of the bridge's request host.
// The engine layer implements WebView; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/headers.h"

namespace qv::shell::bridge {

// One request to the bridge's request host, as the engine hands it over.
struct HttpRequest {
  std::string method;
  std::string url;  // the full request URL, e.g. "http://ipc.localhost/apple"
  HeaderMap headers;
  std::string body;  // bytes
};

struct HttpResponse {
  int status = 200;
  HeaderMap headers;
  std::string body;  // bytes
};

// Answers one request that the web view holds open (the engine's deferral). Called at most once,
// on the web view's own (main) thread: the transport brings a reply from a worker thread there.
using Deferral = std::function<void(HttpResponse)>;

class WebView {
 public:
  virtual ~WebView() = default;

  virtual std::string label() const = 0;         // the web view's own label
  virtual std::string window_label() const = 0;  // the label of the window that holds it

  // Runs `script` in the page. Callable from any thread: off the main thread the script travels
  // through the event loop's queue and runs on the main thread.
  virtual void evaluate_script(std::string script) = 0;

  // Hands the JSON value `json_text` to the page's callback `id`: the effect of evaluating
  // format_callback_script(id, json_text). A web view that can call a function in the page
  // does so instead, which spares the page compiling a new script for every reply.
  virtual void run_callback(std::uint32_t id, std::string_view json_text);

  // Whether the calling thread is the web view's own (main) thread.
  virtual bool is_current_thread() const = 0;

  // Queues `work` to run on the web view's own (main) thread. Callable from any thread.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace qv::shell::bridge
