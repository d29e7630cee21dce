// Prints, as one JSON object, the scripts the shell gives a page and the scripts it evaluates in
// it, so that the page-level tests can run them in a real browser:
//   {"document_scripts": [...], "global_api": ..., "listen_script": ..., "event_script": ...,
//    "unlisten_script": ...}
// Usage: dump_page_scripts <invoke key>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke_key.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/scripts.h"
#include "shell/commands/event.h"
#include "shell/commands/path_script.h"

namespace qv::embedded {
extern const std::string_view global_api_js;  // the global script API, joined from its parts
}  // namespace qv::embedded

int main(int argc, char** argv) {
  using namespace qv::shell;
  if (argc != 2) {
    std::cerr << "usage: dump_page_scripts <invoke key>\n";
    return 2;
  }
  const std::string invoke_script = bridge::make_invoke_script(argv[1]);
  // The sets' scripts in registration order: path, then event.
  const std::vector<std::string> sets = {commands::path_set_script(), commands::event_set_script()};
  const auto scripts = bridge::document_scripts({.invoke_script = invoke_script,
                                                 .window_label = "main",
                                                 .webview_label = "main",
                                                 .set_scripts = sets});
  // A listener of "page:ping" for any target, handler 4000000001, event identifier 7.
  const nlohmann::json out = {
      {"document_scripts", scripts},
      {"global_api", qv::embedded::global_api_js},
      {"listen_script", commands::listen_script("page:ping", commands::EventTarget::any(), 4000000001u, 7)},
      {"event_script", bridge::format_event_script("__internal_unstable_listeners_function_id__", "page:ping",
                                                   R"({"n":1})", "[7]")},
      {"unlisten_script", commands::unlisten_script("page:ping", 7)},
  };
  std::cout << out.dump(2) << '\n';
  return 0;
}
