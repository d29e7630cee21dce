// The baseline for the bridge benchmarks: the engine layer alone, with a page whose requests to
// http://ipc.localhost/* are answered at once by the layer, with no shell work. Prints nothing;
// the page reports its own figures to wherever it was served from.
//
//   webview_bare <start url>
#include <poll.h>

#include <cstdio>
#include <string>

#include "platform/webview/engine.h"
#include "platform/webview/locale.h"

namespace {

class Immediate final : public qv::webview::WebViewClient {
 public:
  void on_request(qv::webview::WebView& view, qv::webview::Request request) override {
    qv::webview::Response r;
    r.status = 200;
    r.reason = "OK";
    r.headers = {{"access-control-allow-origin", "*"},
                 {"access-control-allow-headers", "*"},
                 {"access-control-expose-headers", "Shell-Response"},
                 {"content-type", "application/json"},
                 {"Shell-Response", "ok"}};
    r.body = request.method == "OPTIONS" ? "" : "null";
    view.respond(request.token, r);
  }
  void on_message(qv::webview::WebView& view, std::string text, std::string) override {
    // The posted-message baseline: answer with a script at once. The text is the page's own
    // decimal call number; anything else is dropped.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return;
    view.evaluate("window.__bareReply(" + text + ")");
  }
  void on_closed(qv::webview::WebView&) override { done = true; }
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--print-arguments") {
    // The engine's argument list as the layer builds it, one per line, for starting the engine
    // directly with the same flags.
    qv::webview::EnvironmentOptions options;
    options.additional_browser_arguments = argv[2];
    options.language = qv::webview::user_interface_language();
    auto plan = qv::webview::plan_launch(options);
    if (!plan) return 1;
    std::printf("%s\n", plan->executable.c_str());
    for (const auto& a : plan->arguments) std::printf("%s\n", a.c_str());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: webview_bare <start url>\n");
    return 2;
  }
  qv::webview::EnvironmentOptions options;
  options.language = qv::webview::user_interface_language();
  auto engine = qv::webview::Engine::start(options);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().message.c_str());
    return 1;
  }
  Immediate client;
  qv::webview::WebViewSettings settings;
  settings.intercepted_urls = {"http://ipc.localhost/*"};
  settings.start_url = argv[1];
  settings.client = &client;
  auto view = (*engine)->create_web_view(settings);
  if (!view) {
    std::fprintf(stderr, "%s\n", view.error().message.c_str());
    return 1;
  }
  while (!client.done && !(*engine)->ended()) {
    pollfd p{(*engine)->fd(), POLLIN, 0};
    ::poll(&p, 1, -1);
    (*engine)->process();
  }
  return 0;
}
