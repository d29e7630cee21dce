#include "shell/commands/webview.h"

#include <nlohmann/json.hpp>

#include "shell/commands/set_support.h"

namespace qv::shell::commands {

using nlohmann::json;

bool WebviewSet::handle(bridge::CommandCall call) {
  const std::string command = call.command;
  if (command == "get_all_webviews") {
    defer_([windows = windows_, handle = std::move(call.reply)]() mutable {
      json list = json::array();
      for (const auto& record : windows->all())
        list.push_back({{"windowLabel", record->label}, {"label", record->webview_label}});
      send_json(std::move(handle), list);
    });
    return true;
  }
  if (command != "webview_position" && command != "webview_size" && command != "internal_toggle_devtools")
    return false;

  // The web view the call names, or the calling one.
  auto label = bridge::read_label_arg(call, call.webview ? call.webview->label() : std::string());
  if (!label) {
    send_json(std::move(call.reply), std::unexpected(std::move(label.error())));
    return true;
  }
  defer_([windows = windows_, command, label = std::move(*label), handle = std::move(call.reply)]() mutable {
    std::shared_ptr<window::WindowRecord> record;
    for (const auto& r : windows->all())
      if (r->webview_label == label) record = r;
    if (!record) return send_json(std::move(handle), std::unexpected("webview `" + label + "` not found"));
    // The engine's developer tools open from its own keyboard shortcut; the page cannot toggle them.
    if (command == "internal_toggle_devtools") return send_json(std::move(handle), json(nullptr));
    // The web view fills its window's client area: at (0, 0) within it, at the client size.
    if (command == "webview_position") return send_json(std::move(handle), json{{"x", 0}, {"y", 0}});
    auto m = record->native ? record->native->metrics()
                            : std::expected<window::WindowMetrics, std::string>(std::unexpected("no native window"));
    if (!m) return send_json(std::move(handle), std::unexpected(std::move(m.error())));
    send_json(std::move(handle), json{{"width", m->inner.width}, {"height", m->inner.height}});
  });
  return true;
}

bridge::CommandSet webview_command_set(std::shared_ptr<window::Windows> windows, Defer defer) {
  auto set = std::make_shared<WebviewSet>(std::move(windows), std::move(defer));
  return bridge::CommandSet{
      .name = "webview",
      .handler = [set](bridge::CommandCall call) { return set->handle(std::move(call)); },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
