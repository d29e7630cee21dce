/*
 * Serves the page's window commands: each handler checks its arguments on the calling thread, then
 * hands the remaining work, with the reply handle, to `defer`, which runs it on the main thread.
 * on_window finds the named window there and gives its record to the work, while on_set gives the
 * work all windows and the caller's window label. Fixed record fields answer questions about a
 * window's definition, its native side answers metrics and changes, and the only monitor known is
 * the one reported by the caller's window or else by the first window. Each path through a handler
 * ends in one reply, a JSON value or an error message.
 */
#include "shell/commands/window.h"

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/bridge/arguments.h"
#include "shell/bridge/invoke_key.h"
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

// Points and sizes map field by field; rects give their top-left corner and their width and
// height.
json position_json(window::Point p) { return {{"x", p.x}, {"y", p.y}}; }
json position_json(const window::Rect& r) { return {{"x", r.left}, {"y", r.top}}; }
json size_json(window::Size s) { return {{"width", s.width}, {"height", s.height}}; }
json size_json(const window::Rect& r) { return {{"width", r.width()}, {"height", r.height()}}; }

json monitor_json(const window::Monitor& m) {
  // An unnamed monitor gets a JSON null name; position and size come from the full bounds and
  // workArea from work_area.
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

// Every native query first needs the native side; without it the answer is the shared refusal
// text.
std::expected<WindowMetrics, std::string> metrics_of(const WindowRecord& record) {
  if (!record.native) return std::unexpected(std::string(kNoNativeSide));
  return record.native->metrics();
}

// A native operation's empty success becomes a JSON null answer, and its error text is passed on.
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
  // Leaving maximised needs no permission; only the step to maximised checks the flags.
  if (m->state == WindowState::maximized) return set_state(record, WindowState::normal);
  // A refused maximise still answers null, not an error. internal_toggle_maximize passes
  // needs_resizable, so it also requires a resizable window, while toggle_maximize checks only
  // maximizable.
  if (!record.maximizable || (needs_resizable && !record.resizable)) return json(nullptr);
  return set_state(record, WindowState::maximized);
}

// The monitor of the calling window, or of the first window when the caller's is gone.
std::expected<std::optional<window::Monitor>, std::string> some_monitor(const window::Windows& windows,
                                                                        std::string_view caller) {
  auto record = windows.find(caller);
  if (!record) {
    auto all = windows.all();
    // With no windows at all there is no monitor, which is an empty answer rather than an error.
    if (all.empty()) return std::optional<window::Monitor>();
    record = all.front();
  }
  // A window without a native side fails the query instead of giving no monitor.
  auto m = metrics_of(*record);
  if (!m) return std::unexpected(std::move(m.error()));
  return std::optional<window::Monitor>(m->monitor);
}

// What the set's commands work on. Window operations wait for the engine, so every command's
// work is deferred to the main thread, outside the command-set store's lock.
struct WindowSet {
  std::shared_ptr<window::Windows> windows;
  Defer defer;
};

// Work on the window a call names (its `label` argument, else the calling web view's window),
// run on the main thread with the command's name; it owes the reply.
using WindowWork = std::function<void(std::string_view command, window::Windows&, WindowRecord&, bridge::ReplyHandle)>;

bridge::CommandHandler on_window(const WindowSet& set, WindowWork work) {
  return [set, work = std::move(work)](bridge::CommandCall call) {
    // Without a `label` argument the calling web view's window is named, or an empty label when
    // the call comes from no web view.
    auto label = bridge::read_label_arg(call, call.webview ? call.webview->window_label() : std::string());
    if (!label) return send_json(std::move(call.reply), std::unexpected(std::move(label.error())));
    // The command name, the label and the reply handle move into the deferred work, which owns
    // them from then on.
    set.defer([windows = set.windows, work, command = std::move(call.command), label = std::move(*label),
               handle = std::move(call.reply)]() mutable {
      // The window is looked up when the work runs, so one closed in the meantime is reported as
      // not found.
      auto record = windows->find(label);
      if (!record) return send_json(std::move(handle), std::unexpected("window `" + label + "` not found"));
      // From here the work holds the handle and must send the reply itself.
      work(command, *windows, *record, std::move(handle));
    });
  };
}

// Answers from the window's record.
bridge::CommandHandler from_record(const WindowSet& set, Result (*query)(WindowRecord&)) {
  return on_window(set, [query](std::string_view, window::Windows&, WindowRecord& record, bridge::ReplyHandle handle) {
    send_json(std::move(handle), query(record));
  });
}

// Answers from the window's current metrics.
bridge::CommandHandler from_metrics(const WindowSet& set, Result (*query)(const WindowMetrics&)) {
  return on_window(set, [query](std::string_view, window::Windows&, WindowRecord& record, bridge::ReplyHandle handle) {
    auto m = metrics_of(record);
    // A metrics failure becomes the answer's error, and the query runs only on success.
    send_json(std::move(handle), m ? query(*m) : std::unexpected(std::move(m.error())));
  });
}

// The page hears its reply; then the close request runs its course.
bridge::CommandHandler close_window(const WindowSet& set) {
  return on_window(set,
                   [](std::string_view, window::Windows& windows, WindowRecord& record, bridge::ReplyHandle handle) {
                     send_json(std::move(handle), json(nullptr));
                     windows.request_close(record.label);
                   });
}

// A window query this platform cannot answer.
bridge::CommandHandler unavailable_for_window(const WindowSet& set) {
  return on_window(set, [](std::string_view command, window::Windows&, WindowRecord&, bridge::ReplyHandle handle) {
    send_json(std::move(handle), std::unexpected(unavailable(command)));
  });
}

// Work about all windows and the monitors, run on the main thread with the command's name and the
// calling web view's window label.
using SetWork = std::function<Result(std::string_view command, const window::Windows&, const std::string& caller)>;

bridge::CommandHandler on_set(const WindowSet& set, SetWork work) {
  return [set, work = std::move(work)](bridge::CommandCall call) {
    // Set-wide work reads no label argument; the caller only chooses the monitor and is empty when
    // no web view made the call.
    std::string caller = call.webview ? call.webview->window_label() : std::string();
    set.defer(
        [windows = set.windows, work, command = std::move(call.command), caller = std::move(caller),
         handle = std::move(call.reply)]() mutable { send_json(std::move(handle), work(command, *windows, caller)); });
  };
}

// Answers from the monitor there is (the caller's, or the first window's; none without a window).
bridge::CommandHandler from_monitor(const WindowSet& set,
                                    std::function<Result(const std::optional<window::Monitor>&)> answer) {
  return on_set(set,
                [answer = std::move(answer)](std::string_view, const window::Windows& windows,
                                             const std::string& caller) -> Result {
                  // An error while finding the monitor rejects the call; an absent monitor reaches
                  // `answer` as nullopt.
                  auto monitor = some_monitor(windows, caller);
                  if (!monitor) return std::unexpected(std::move(monitor.error()));
                  return answer(*monitor);
                });
}

bridge::CommandHandler monitor_from_point(const WindowSet& set) {
  return [set](bridge::CommandCall call) {
    auto x = bridge::read_f64_arg(call.body, call.command, "x");
    // y is read only when x succeeded; otherwise y copies x's error, so the reply reports the
    // first failure.
    auto y = x ? bridge::read_f64_arg(call.body, call.command, "y") : x;
    if (!x || !y) return send_json(std::move(call.reply), std::unexpected(x ? y.error() : x.error()));
    // The monitor handler is built for this call and run at once with it, so its deferred work
    // carries the reply.
    from_monitor(set, [x = *x, y = *y](const std::optional<window::Monitor>& monitor) -> Result {
      if (!monitor) return json(nullptr);
      const window::Rect& b = monitor->bounds;
      // Left and top edges count as inside, right and bottom do not: with bounds from left 0 to
      // right 1920, x = 1920 is outside. Only the one known monitor is tested, so a point on any
      // other display answers null.
      const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
      return inside ? monitor_json(*monitor) : json(nullptr);
    })(std::move(call));
  };
}

}  // namespace

std::string drag_region_script() {
  // Fills the drag-region script's placeholder with the platform name.
  const bridge::TemplateValue values[] = {{"__TEMPLATE_os_name__", bridge::kOsName}};
  return bridge::fill_invoke_template(embedded::drag_region_js, values);
}

bridge::CommandSet window_command_set(std::shared_ptr<window::Windows> windows, Defer defer) {
  const WindowSet set{std::move(windows), std::move(defer)};
  using Metrics = const WindowMetrics&;
  using Monitor = const std::optional<window::Monitor>&;
  // Every handler shares the same windows and defer; current_monitor and primary_monitor answer
  // alike, and available_monitors lists at most one monitor.
  return bridge::CommandSet{
      .name = "window",
      .commands =
          {
              // About one window, answered from its definition.
              {"title", from_record(set, [](WindowRecord& r) -> Result { return json(r.title); })},
              {"is_decorated", from_record(set, [](WindowRecord& r) -> Result { return r.decorated; })},
              {"is_resizable", from_record(set, [](WindowRecord& r) -> Result { return r.resizable; })},
              {"is_maximizable", from_record(set, [](WindowRecord& r) -> Result { return r.maximizable; })},
              {"is_minimizable", from_record(set, [](WindowRecord& r) -> Result { return r.minimizable; })},
              {"is_closable", from_record(set, [](WindowRecord& r) -> Result { return r.closable; })},
              {"is_always_on_top", from_record(set, [](WindowRecord& r) -> Result { return r.always_on_top; })},
              // Never hidden nor disabled.
              {"is_visible", from_record(set, [](WindowRecord&) -> Result { return true; })},
              {"is_enabled", from_record(set, [](WindowRecord&) -> Result { return true; })},
              {"activity_name", unavailable_for_window(set)},
              {"scene_identifier", unavailable_for_window(set)},
              // About one window, changing it.
              {"close", close_window(set)},
              {"minimize", from_record(set, [](WindowRecord& r) { return set_state(r, WindowState::minimized); })},
              {"toggle_maximize", from_record(set, [](WindowRecord& r) { return toggle_maximize(r, false); })},
              {"internal_toggle_maximize", from_record(set, [](WindowRecord& r) { return toggle_maximize(r, true); })},
              {"start_dragging", from_record(set,
                                             [](WindowRecord& r) -> Result {
                                               if (!r.native) return std::unexpected(std::string(kNoNativeSide));
                                               return done(r.native->start_dragging());
                                             })},
              // About one window, answered from its native side.
              {"scale_factor", from_metrics(set, [](Metrics m) -> Result { return m.scale; })},
              {"inner_position",
               from_metrics(set, [](Metrics m) -> Result { return position_json(m.inner_position); })},
              {"outer_position", from_metrics(set, [](Metrics m) -> Result { return position_json(m.outer); })},
              {"inner_size", from_metrics(set, [](Metrics m) -> Result { return size_json(m.inner); })},
              {"outer_size", from_metrics(set, [](Metrics m) -> Result { return size_json(m.outer); })},
              {"is_fullscreen",
               from_metrics(set, [](Metrics m) -> Result { return m.state == WindowState::fullscreen; })},
              {"is_minimized",
               from_metrics(set, [](Metrics m) -> Result { return m.state == WindowState::minimized; })},
              {"is_maximized",
               from_metrics(set, [](Metrics m) -> Result { return m.state == WindowState::maximized; })},
              {"is_focused", from_metrics(set, [](Metrics m) -> Result { return m.focused; })},
              {"theme", from_metrics(set,
                                     [](Metrics m) -> Result {
                                       // Any theme other than dark is reported as "light".
                                       return json(m.theme == window::ThemeKind::dark ? "dark" : "light");
                                     })},
              // About all windows and the monitors.
              {"get_all_windows", on_set(set,
                                         [](std::string_view, const window::Windows& all, const std::string&) {
                                           json labels = json::array();
                                           // The labels come in the order that Windows::all lists
                                           // the windows.
                                           for (const auto& record : all.all()) labels.push_back(record->label);
                                           return Result(std::move(labels));
                                         })},
              // Current and primary: the one there is.
              {"current_monitor", from_monitor(set, [](Monitor m) -> Result { return m ? monitor_json(*m) : json(); })},
              {"primary_monitor", from_monitor(set, [](Monitor m) -> Result { return m ? monitor_json(*m) : json(); })},
              {"available_monitors", from_monitor(set,
                                                  [](Monitor m) -> Result {
                                                    json list = json::array();
                                                    // Zero or one entry: the one monitor known, or none
                                                    // when there is no window.
                                                    if (m) list.push_back(monitor_json(*m));
                                                    return list;
                                                  })},
              {"monitor_from_point", monitor_from_point(set)},
              {"cursor_position",
               on_set(set, [](std::string_view command, const window::Windows&,
                              const std::string&) { return Result(std::unexpected(unavailable(command))); })},
          },
      .page_script = drag_region_script(),
  };
}

}  // namespace qv::shell::commands
