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
#include "shell/bridge/reply_scripts.h"
#include "shell/commands/event.h"
#include "shell/commands/path_script.h"
#include "shell/scripts/global_api.h"

int main(int argc, char** argv) {
  using namespace qv::shell;
  if (argc != 2) {
    std::cerr << "usage: dump_page_scripts <invoke key>\n";
    return 2;
  }
  const std::string invoke_script = bridge::make_invoke_script(argv[1]);
  // The sets' scripts in registration order: path, then event.
  const std::vector<std::string> sets = {commands::path_set_script(), commands::event_set_script()};
  const auto scripts = bridge::document_scripts(
      {.invoke_script = invoke_script, .window_label = "main", .webview_label = "main", .set_scripts = sets});
  // A listener of "page:ping" for any target, handler 4000000001, event identifier 7.
  nlohmann::json out = {
      {"document_scripts", scripts},
      {"global_api", qv::embedded::global_api_js},
      {"listen_script", commands::listen_script("page:ping", commands::EventTarget::any(), 4000000001u, 7)},
      {"event_script",
       bridge::format_event_script("__internal_unstable_listeners_function_id__", "page:ping", R"({"n":1})", "[7]")},
      {"unlisten_script", commands::unlisten_script("page:ping", 7)},
  };
  // Replies as both forms hand them over: the script, and the function's arguments (empty when
  // the reply keeps the script). Among them "__proto__" members, plain and written with escapes,
  // in small replies (read as a literal) and in a large one (read by JSON.parse), and replies on
  // both sides of the length below which every reply keeps the script.
  const std::string large = R"({"__proto__":{"p":1},"pad":")" + std::string(12000, 'x') + R"("})";
  const auto padded = [](std::string head, std::size_t size) {  // head + "\"xx...x\"]", `size` bytes
    return head + '"' + std::string(size - head.size() - 3, 'x') + "\"]";
  };
  const std::vector<std::string> replies = {
      R"({"a":1,"b":[true,null,"s"]})",
      R"({"__proto__":{"p":1},"own":2})",
      R"({"\u005f_proto__":null})",
      R"({"__proto__":5,"x":1})",
      R"([{"x":{"__proto__":[1,2]}}])",
      R"("__proto__")",
      R"("\u2028\ud800\n")",
      R"({"a":1,"a":2})",
      R"({"__proto__":{"p":1},"__proto__":{}})",
      "[1,2,255]",
      "-0",
      "1e400",
      "12345678901234567890",
      large,
      "{\"nested\":" + large + "}",
      R"({"k":"it's \\ \n"})",
      padded("[", bridge::kLongestScriptReply),
      padded("[", bridge::kLongestScriptReply + 1),
      padded(R"([-0,1e400,12345678901234567890,{"a":1,"a":2},{"k":"it's \\ \n"},[1,2,255],)", 600),
      padded(R"([{"__proto__":{"p":1}},)", 600),
  };
  nlohmann::json callbacks = nlohmann::json::array();
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const auto id = static_cast<std::uint32_t>(1000 + i);
    const auto arguments = bridge::callback_arguments(id, replies[i]);
    callbacks.push_back({{"id", id},
                         {"script", bridge::format_callback_script(id, replies[i])},
                         {"arguments", arguments.by_call ? "[" + arguments.id + "," + arguments.text + "]" : ""}});
  }
  out["callback_function"] = bridge::kCallbackFunction;
  out["callbacks"] = callbacks;
  std::cout << out.dump(2) << '\n';
  return 0;
}
