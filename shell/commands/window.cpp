#include "shell/commands/window.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke_key.h"
#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::embedded {
extern const std::string_view drag_region_js;
}  // namespace qv::embedded

namespace qv::shell::commands {

namespace {

using nlohmann::json;
using window::WindowMetrics;
using window::WindowRecord;
using window::WindowState;
using Result = std::expected<json, std::string>;

json position_json(window::Point p) { return {{"x", p.x}, {"y", p.y}}; }
json position_json(const window::Rect& r) { return {{"x", r.left}, {"y", r.top}}; }
json size_json(window::Size s) { return {{"width", s.width}, {"height", s.height}}; }
json size_json(const window::Rect& r) { return {{"width", r.width()}, {"height", r.height()}}; }

json monitor_json(const window::Monitor& m) {
  return {{"name", m.name ? json(*m.name) : json(nullptr)},
          {"scaleFactor", m.scale},
          {"position", position_json(m.bounds)},
          {"size", size_json(m.bounds)},
          {"workArea", {{"position", position_json(m.work_area)}, {"size", size_json(m.work_area)}}}};
}

std::string unavailable(std::string_view command) {
  return "`" + std::string(command) + "` is not available on this platform";
}

constexpr std::string_view kNoNativeSide = "the window has no native side";

std::expected<WindowMetrics, std::string> metrics_of(const WindowRecord& record) {
  if (!record.native) return std::unexpected(std::string(kNoNativeSide));
  return record.native->metrics();
}

Result done(std::expected<void, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return json(nullptr);
}

Result set_state(WindowRecord& record, WindowState state) {
  if (!record.native) return std::unexpected(std::string(kNoNativeSide));
  return done(record.native->set_state(state));
}

// Maximised and restored swap; a window that may not be maximised is left as it is.
Result toggle_maximize(WindowRecord& record, bool needs_resizable) {
  auto m = metrics_of(record);
  if (!m) return std::unexpected(std::move(m.error()));
  if (m->state == WindowState::maximized) return set_state(record, WindowState::normal);
  if (!record.maximizable || (needs_resizable && !record.resizable)) return json(nullptr);
  return set_state(record, WindowState::maximized);
}

// Commands about one window, answered from its record and its native side.
constexpr std::array kWindowCommands = {
    "scale_factor",   "inner_position", "outer_position", "inner_size",     "outer_size",
    "is_fullscreen",  "is_minimized",   "is_maximized",   "is_focused",     "is_decorated",
    "is_resizable",   "is_maximizable", "is_minimizable", "is_closable",    "is_visible",
    "is_enabled",     "title",          "theme",          "is_always_on_top", "activity_name",
    "scene_identifier", "close",        "minimize",       "toggle_maximize", "internal_toggle_maximize",
    "start_dragging",
};

// Commands about the monitors and the set as a whole.
constexpr std::array kGlobalCommands = {"get_all_windows",  "current_monitor", "primary_monitor",
                                        "available_monitors", "monitor_from_point", "cursor_position"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& names, std::string_view name) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

Result window_command(std::string_view command, WindowRecord& record) {
  // Answers from the window's definition.
  if (command == "title") return json(record.title);
  if (command == "is_decorated") return record.decorated;
  if (command == "is_resizable") return record.resizable;
  if (command == "is_maximizable") return record.maximizable;
  if (command == "is_minimizable") return record.minimizable;
  if (command == "is_closable") return record.closable;
  if (command == "is_always_on_top") return record.always_on_top;
  if (command == "is_visible" || command == "is_enabled") return true;  // never hidden nor disabled
  if (command == "activity_name" || command == "scene_identifier") return std::unexpected(unavailable(command));
  // The system moves nothing for the page here; the press is accepted.
  if (command == "start_dragging") return json(nullptr);
  if (command == "minimize") return set_state(record, WindowState::minimized);
  if (command == "toggle_maximize") return toggle_maximize(record, false);
  if (command == "internal_toggle_maximize") return toggle_maximize(record, true);

  auto m = metrics_of(record);
  if (!m) return std::unexpected(std::move(m.error()));
  if (command == "scale_factor") return m->scale;
  if (command == "inner_position") return position_json(m->inner_position);
  if (command == "outer_position") return position_json(m->outer);
  if (command == "inner_size") return size_json(m->inner);
  if (command == "outer_size") return size_json(m->outer);
  if (command == "is_fullscreen") return m->state == WindowState::fullscreen;
  if (command == "is_minimized") return m->state == WindowState::minimized;
  if (command == "is_maximized") return m->state == WindowState::maximized;
  if (command == "is_focused") return m->focused;
  if (command == "theme") return json(m->theme == window::ThemeKind::dark ? "dark" : "light");
  return std::unexpected("unknown window command " + std::string(command));
}

// The monitor of the calling window, or of the first window when the caller's is gone.
std::expected<std::optional<window::Monitor>, std::string> some_monitor(const window::Windows& windows,
                                                                        std::string_view caller) {
  auto record = windows.find(caller);
  if (!record) {
    auto all = windows.all();
    if (all.empty()) return std::optional<window::Monitor>();
    record = all.front();
  }
  auto m = metrics_of(*record);
  if (!m) return std::unexpected(std::move(m.error()));
  return std::optional<window::Monitor>(m->monitor);
}

}  // namespace

bool WindowSet::handle(bridge::CommandCall call) {
  const std::string command = call.command;
  if (contains(kGlobalCommands, command)) {
    std::optional<std::pair<double, double>> point;
    if (command == "monitor_from_point") {
      auto x = bridge::read_f64_arg(call.body, call.command, "x");
      auto y = x ? bridge::read_f64_arg(call.body, call.command, "y") : x;
      if (!x || !y) {
        send_json(std::move(call.reply), std::unexpected(x ? y.error() : x.error()));
        return true;
      }
      point = {*x, *y};
    }
    std::string caller = call.webview ? call.webview->window_label() : std::string();
    defer_([windows = windows_, command, caller = std::move(caller), point, handle = std::move(call.reply)]() mutable {
      Result result = [&]() -> Result {
        if (command == "get_all_windows") {
          json labels = json::array();
          for (const auto& record : windows->all()) labels.push_back(record->label);
          return labels;
        }
        if (command == "cursor_position") return std::unexpected(unavailable(command));
        auto monitor = some_monitor(*windows, caller);
        if (!monitor) return std::unexpected(std::move(monitor.error()));
        if (command == "available_monitors") {
          json list = json::array();
          if (*monitor) list.push_back(monitor_json(**monitor));
          return list;
        }
        if (command == "monitor_from_point") {
          if (!*monitor) return json(nullptr);
          const window::Rect& b = (*monitor)->bounds;
          bool inside = point->first >= b.left && point->first < b.right && point->second >= b.top &&
                        point->second < b.bottom;
          return inside ? monitor_json(**monitor) : json(nullptr);
        }
        return *monitor ? monitor_json(**monitor) : json(nullptr);  // current and primary: the one there is
      }();
      send_json(std::move(handle), std::move(result));
    });
    return true;
  }
  if (!contains(kWindowCommands, command)) return false;

  // The window the call names, or the calling web view's window.
  auto label = bridge::read_label_arg(call, call.webview ? call.webview->window_label() : std::string());
  if (!label) {
    send_json(std::move(call.reply), std::unexpected(std::move(label.error())));
    return true;
  }
  defer_([windows = windows_, command, label = std::move(*label), handle = std::move(call.reply)]() mutable {
    auto record = windows->find(label);
    if (!record) return send_json(std::move(handle), std::unexpected("window `" + label + "` not found"));
    if (command == "close") {
      // The page hears its reply; then the close request runs its course.
      send_json(std::move(handle), json(nullptr));
      windows->request_close(label);
      return;
    }
    send_json(std::move(handle), window_command(command, *record));
  });
  return true;
}

std::string drag_region_script() {
  const bridge::TemplateValue values[] = {{"__TEMPLATE_os_name__", kDragRegionOsName}};
  return bridge::fill_invoke_template(embedded::drag_region_js, values);
}

bridge::CommandSet window_command_set(std::shared_ptr<window::Windows> windows, Defer defer) {
  auto set = std::make_shared<WindowSet>(std::move(windows), std::move(defer));
  return bridge::CommandSet{
      .name = "window",
      .handler = [set](bridge::CommandCall call) { return set->handle(std::move(call)); },
      .page_script = drag_region_script(),
  };
}

}  // namespace qv::shell::commands
