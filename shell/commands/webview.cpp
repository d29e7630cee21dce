#include "shell/commands/webview.h"

#include <nlohmann/json.hpp>

#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace {

using nlohmann::json;
using Result = std::expected<json, std::string>;

struct WebviewSet {
  std::shared_ptr<window::Windows> windows;
  Defer defer;
};

// Answers about the web view a call names (its `label` argument, else the calling one), on the
// main thread from the record of the window that holds it.
bridge::CommandHandler on_webview(const WebviewSet& set, Result (*query)(const window::WindowRecord&)) {
  return [set, query](bridge::CommandCall call) {
    auto label = bridge::read_label_arg(call, call.webview ? call.webview->label() : std::string());
    if (!label) return send_json(std::move(call.reply), std::unexpected(std::move(label.error())));
    set.defer([windows = set.windows, query, label = std::move(*label), handle = std::move(call.reply)]() mutable {
      std::shared_ptr<window::WindowRecord> record;
      for (const auto& r : windows->all())
        if (r->webview_label == label) record = r;
      if (!record) return send_json(std::move(handle), std::unexpected("webview `" + label + "` not found"));
      send_json(std::move(handle), query(*record));
    });
  };
}

bridge::CommandHandler get_all_webviews(const WebviewSet& set) {
  return [set](bridge::CommandCall call) {
    set.defer([windows = set.windows, handle = std::move(call.reply)]() mutable {
      json list = json::array();
      for (const auto& record : windows->all())
        list.push_back({{"windowLabel", record->label}, {"label", record->webview_label}});
      send_json(std::move(handle), list);
    });
  };
}

}  // namespace

bridge::CommandSet webview_command_set(std::shared_ptr<window::Windows> windows, Defer defer) {
  const WebviewSet set{std::move(windows), std::move(defer)};
  return bridge::CommandSet{
      .name = "webview",
      .commands =
          {
              {"get_all_webviews", get_all_webviews(set)},
              // The web view fills its window's client area: at (0, 0) within it, at the client size.
              {"webview_position", on_webview(set,
                                              [](const window::WindowRecord&) -> Result {
                                                return json{{"x", 0}, {"y", 0}};
                                              })},
              {"webview_size", on_webview(set,
                                          [](const window::WindowRecord& record) -> Result {
                                            if (!record.native) return std::unexpected(std::string("no native window"));
                                            auto m = record.native->metrics();
                                            if (!m) return std::unexpected(std::move(m.error()));
                                            return json{{"width", m->inner.width}, {"height", m->inner.height}};
                                          })},
              // The engine's developer tools open from its own keyboard shortcut; the page cannot
              // toggle them.
              {"internal_toggle_devtools",
               on_webview(set, [](const window::WindowRecord&) -> Result { return json(nullptr); })},
          },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
