#include "shell/app/window_setup.h"

#include <limits>

#include "platform/os/fatal.h"
#include "platform/webview/engine.h"
#include "shell/app/desktop_window.h"
#include "shell/app/engine_window.h"
#include "shell/window/icon.h"
#include "shell/window/tracking.h"

namespace qv::shell::app {

window::SizeRequest size_request(const WindowSpec& definition) {
  window::SizeRequest request{{definition.width, definition.height}, std::nullopt, std::nullopt};
  if (definition.min_width || definition.min_height)
    request.min = window::LogicalSize{definition.min_width.value_or(0), definition.min_height.value_or(0)};
  if (definition.max_width || definition.max_height) {
    constexpr double unbounded = std::numeric_limits<std::int32_t>::max();
    request.max =
        window::LogicalSize{definition.max_width.value_or(unbounded), definition.max_height.value_or(unbounded)};
  }
  return request;
}

namespace {

void apply_state(EngineWindow& native, const WindowSpec& definition) {
  if (definition.fullscreen) (void)native.set_state(window::WindowState::fullscreen);
  else if (definition.maximized) (void)native.set_state(window::WindowState::maximized);
}

// Centred on the work area of the monitor the engine shows it on (an unreadable monitor gives an
// empty area at (0, 0)), or at the given logical position; the client area at the requested size.
void place(EngineWindow& native, const WindowSpec& definition, const window::SizeRequest& request) {
  auto metrics = native.metrics();
  // A page that keeps its renderer busy at start does not answer in time: ask again once, then
  // leave the engine's own placement, which is on the screen (an empty monitor is no place).
  if (!metrics) metrics = native.metrics();
  if (!metrics) return apply_state(native, definition);
  const window::Monitor monitor = metrics->monitor;
  auto chrome = native.chrome();
  window::Rect outer = window::initial_outer_bounds(request, monitor, chrome ? *chrome : window::Size{});
  if (!definition.centered) {
    const double scale = monitor.scale;
    const window::Size size{outer.width(), outer.height()};
    const window::Point at{metrics->outer.left, metrics->outer.top};
    outer.left = definition.x ? window::round_half_away(*definition.x * scale) : at.x;
    outer.top = definition.y ? window::round_half_away(*definition.y * scale) : at.y;
    outer.right = outer.left + size.width;
    outer.bottom = outer.top + size.height;
  }
  // A window that cannot be placed still shows its page; the engine's own placement stands.
  (void)native.set_outer_bounds(outer);
  apply_state(native, definition);
}

// What the window's start on a desktop needs: its first rectangle for the engine's start, the
// look (and place) the desktop holds, and the window's side there.
struct DesktopStart {
  webview::EnvironmentOptions::Bounds first_window;
  window::DesktopLook look;
  std::shared_ptr<DesktopWindow> side;
  std::shared_ptr<pid_t> engine = std::make_shared<pid_t>(0);  // filled once the engine runs
};

// The look at a scale: the minimum in physical pixels, and for a frameless window its exact place
// (the client area is the whole window), computed once in physical pixels.
window::DesktopLook look_at(window::DesktopLook look, const WindowSpec& definition, const window::SizeRequest& request,
                            const window::Monitor& monitor) {
  look.min_inner = window::physical_limits(request, monitor.scale).min.value_or(window::Size{});
  // A frameless window that can be resized gets its resize edges from the desktop.
  if (definition.resizable && !definition.decorations)
    look.resize_edges = window::resize_bands(static_cast<std::uint32_t>(window::round_half_away(monitor.scale * 96)));
  look.place.reset();
  if (!definition.decorations)
    look.place = window::first_outer_bounds(request, monitor, definition.centered ? std::nullopt : definition.x,
                                            definition.centered ? std::nullopt : definition.y);
  return look;
}

DesktopStart desktop_start(const WindowSetup& setup, const WindowSpec& definition, const window::SizeRequest& request) {
  const window::Monitor monitor = setup.desktop->primary_monitor();
  const double scale = monitor.scale;
  const window::Rect outer =
      window::first_outer_bounds(request, monitor, definition.centered ? std::nullopt : definition.x,
                                 definition.centered ? std::nullopt : definition.y);
  DesktopStart start;
  // The engine's screen units are logical pixels; the desktop then puts the window on its exact
  // physical place before it is shown.
  start.first_window = {window::round_half_away(outer.left / scale), window::round_half_away(outer.top / scale),
                        window::round_half_away(outer.width() / scale),
                        window::round_half_away(outer.height() / scale)};
  start.look.frameless = !definition.decorations;
  start.look.title = definition.title;
  start.look.class_name = setup.context->product.name;
  start.look.icon = setup.context->default_window_icon;
  start.look = look_at(std::move(start.look), definition, request, monitor);
  // The engine draws at a scale other than the settings promised: size and place again from it.
  auto on_engine_scale = [desktop = setup.desktop, engine = start.engine, look = start.look, definition, request,
                          monitor](double engine_scale) {
    window::Monitor at = monitor;
    at.scale = engine_scale;
    if (*engine) desktop->change_look(*engine, look_at(look, definition, request, at));
  };
  start.side = std::make_shared<DesktopWindow>(setup.loop, setup.windows, setup.desktop, definition.label, monitor,
                                               std::move(on_engine_scale));
  return start;
}

}  // namespace

std::expected<void, std::string> create_window(const WindowSetup& setup, const WindowSpec& definition) {
  if (auto free = setup.windows->check_label_free(definition.label); !free)
    return std::unexpected(std::move(free.error()));

  // The icon is kept with the window; a desktop shows it (the engine alone cannot).
  std::shared_ptr<const window::NativeIcon> icon;
  if (setup.context->default_window_icon) {
    auto made = window::make_native_icon(*setup.context->default_window_icon);
    if (!made) return std::unexpected(std::move(made.error()));
    icon = std::move(*made);
  }

  const window::SizeRequest request = size_request(definition);
  std::optional<DesktopStart> on_desktop;
  if (setup.desktop) on_desktop = desktop_start(setup, definition, request);
  bool engine_started = false;
  // The desktop takes the engine's first window as soon as the engine runs, before it is shown.
  setup.webviews->on_engine_started = [&](pid_t engine) {
    engine_started = true;
    if (!on_desktop) return;
    *on_desktop->engine = engine;
    std::weak_ptr<DesktopWindow> side = on_desktop->side;
    auto on_state = [loop = setup.loop, side](const window::DesktopState& state) {
      loop->post([side, state] {
        if (auto s = side.lock()) s->update(state);
      });
    };
    // The user's close through the window manager: the close request of the window (the page's
    // close-requested listener keeps it; otherwise it is destroyed).
    auto on_close = [loop = setup.loop, windows = std::weak_ptr<window::Windows>(setup.windows),
                     label = definition.label] {
      loop->post([windows, label] {
        if (auto w = windows.lock()) w->request_close(label);
      });
    };
    // The window goes with the display: say so rather than report the engine's end.
    auto on_lost = [loop = setup.loop](std::string why) { loop->post([why] { os::fatal(why); }); };
    auto watched =
        setup.desktop->watch(engine, on_desktop->look, std::move(on_state), std::move(on_close), std::move(on_lost));
    if (!watched) on_desktop.reset();
  };
  auto view =
      setup.webviews->make_webview(definition, on_desktop ? std::optional(on_desktop->first_window) : std::nullopt,
                                   on_desktop ? on_desktop->look.class_name : std::string(),
                                   setup.desktop ? setup.desktop->engine_display() : std::string());
  setup.webviews->on_engine_started = nullptr;
  if (!view) return std::unexpected(std::move(view.error()));
  if (!engine_started) on_desktop.reset();  // a later window of a running engine: no desktop side

  auto native = std::make_shared<EngineWindow>(engine_page(**view), std::chrono::seconds(1));
  if (setup.follower) {
    native->set_on_changed([follower = std::weak_ptr<WindowFollower>(setup.follower), window = native.get()] {
      auto f = follower.lock();
      if (f && !window->reports_changes()) f->acted();
    });
  }
  auto record = std::make_shared<window::WindowRecord>();
  record->label = definition.label;
  record->webview_label = definition.label;
  record->title = definition.title;
  record->size = request;
  record->resizable = definition.resizable;
  record->maximizable = definition.maximizable;
  record->minimizable = definition.minimizable;
  record->closable = definition.closable;
  record->decorated = definition.decorations;
  record->always_on_top = definition.always_on_top;
  record->icon = std::move(icon);
  record->native = native;
  // In the store before placing: placing waits for the engine, and a page that closes its window
  // meanwhile must find it there.
  setup.windows->add(std::move(record));
  if (on_desktop) {
    native->set_desktop(on_desktop->side);
    apply_state(*native, definition);
  } else {
    place(*native, definition, request);
  }
  if (engine_page(**view)->closed()) setup.windows->window_gone(definition.label);
  return {};
}

}  // namespace qv::shell::app
