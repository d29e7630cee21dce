/*
 * Connects the shell to an X11 desktop. A main-thread connection answers screen, pointer and move
 * requests, and each watched engine process gets a watch that applies the window's look and
 * reports its state. A close relay hands the window manager's close requests to handlers in a
 * CloseRoutes table. The relay's callback and the watches' state reports share that table, and a
 * watch fills it in once it has named its window. Without a relay the desktop still works, but
 * close requests stay with the engine.
 */
#include "shell/app/x11_desktop.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/x11/closing/close_relay.h"
#include "platform/x11/desktop.h"
#include "platform/x11/input/edges.h"
#include "platform/x11/input/presses.h"
#include "platform/x11/watch/watch.h"

namespace qv::shell::app {
namespace {

// Converts between origin-and-size boxes and edge rectangles: box {10, 20, 300, 200} gives rect
// {10, 20, 310, 220}, and box() of that gives the original back.
window::Rect rect(const x11::Box& b) { return {b.x, b.y, b.x + b.width, b.y + b.height}; }
x11::Box box(const window::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

// The watched windows' close handlers by window id: the relay reports on its threads, the watches
// name their windows on theirs.
class CloseRoutes {
 public:
  // A later add for the same window id replaces the earlier handler.
  void add(std::uint32_t window, std::shared_ptr<const std::function<void()>> on_close) {
    std::lock_guard guard(lock_);
    routes_[window] = std::move(on_close);
  }
  void close(std::uint32_t window) {
    // The handler is copied out under the lock and run after the lock is released, so it never
    // runs while the lock is held; an unknown id or an empty function does nothing.
    std::shared_ptr<const std::function<void()>> route;
    {
      std::lock_guard guard(lock_);
      auto found = routes_.find(window);
      if (found != routes_.end()) route = found->second;
    }
    if (route && *route) (*route)();
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::uint32_t, std::shared_ptr<const std::function<void()>>> routes_;
};

// The class name serves as both X class and instance name, with the instance in lower case:
// "MyApp" gives class "MyApp" and name "myapp".
x11::WindowLook x11_look(const window::DesktopLook& look) {
  x11::WindowLook x;
  x.undecorated = look.frameless;
  x.min_width = look.min_inner.width;
  x.min_height = look.min_inner.height;
  x.title = look.title;
  x.res_class = look.class_name;
  x.res_name = look.class_name;
  for (char& c : x.res_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An icon is converted only when the look has one; otherwise the X look carries none.
  if (look.icon) x.icon = x11::icon_cardinals(look.icon->width, look.icon->height, look.icon->pixels);
  return x;
}

std::optional<x11::Box> x11_place(const window::DesktopLook& look) {
  return look.place ? std::optional(box(*look.place)) : std::nullopt;
}

// The main thread's connection for queries and moves; each watched window has a thread and a
// connection of its own.
class X11Desktop final : public window::Desktop {
 public:
  // `presses` may be absent: drags then start from where the pointer is when they are asked for.
  X11Desktop(std::unique_ptr<x11::Desktop> desktop, std::shared_ptr<CloseRoutes> routes,
             std::unique_ptr<x11::CloseRelay> relay, std::unique_ptr<x11::PressRecord> presses)
      : desktop_(std::move(desktop)),
        routes_(std::move(routes)),
        relay_(std::move(relay)),
        presses_(std::move(presses)) {}

  window::Monitor primary_monitor() override {
    const x11::Screen s = desktop_->screen();
    return window::Monitor{std::nullopt, s.scale, rect(s.bounds), rect(s.work_area)};
  }

  window::PointerReading pointer() override {
    const x11::Pointer p = desktop_->pointer();
    return {{p.x, p.y}, p.primary_down};
  }

  std::optional<window::Point> held_press() override {
    if (!presses_) return std::nullopt;
    const std::optional<x11::Press> press = presses_->held();
    if (!press) return std::nullopt;
    return window::Point{press->x, press->y};
  }

  // Without a relay the display is empty, which make_webview takes as the program's own display.
  std::string engine_display() override { return relay_ ? relay_->display() : std::string(); }

  std::expected<void, std::string> watch(pid_t pid, window::DesktopLook look,
                                         std::function<void(const window::DesktopState&)> on_state,
                                         std::function<void()> on_close,
                                         std::function<void(std::string)> on_lost) override {
    // Once the watch has found the window, the window manager's close requests to it are the
    // shell's.
    auto close = std::make_shared<const std::function<void()>>(std::move(on_close));
    // Runs on every state report, so the route and the claim are repeated for the same id; a
    // window id of 0 or an absent relay adds nothing.
    auto found = [routes = routes_, relay = relay_.get(), close](std::uint32_t window) {
      if (!relay || window == 0) return;
      routes->add(window, close);
      relay->claim(window);
    };
    x11::WatchSettings settings;
    settings.pid = pid;
    settings.look = x11_look(look);
    settings.place = x11_place(look);
    // Each report registers the close route before passing the outer rectangle, the minimized,
    // maximized and focused flags, and the window id to the shell.
    settings.on_state = [on_state = std::move(on_state), found](const x11::WatchedWindow& s) {
      found(static_cast<std::uint32_t>(s.window));
      on_state(window::DesktopState{rect(s.outer), s.minimized, s.maximized, s.focused, s.window});
    };
    if (look.resize_edges)
      settings.hooks.push_back(std::make_shared<x11::ResizeEdges>(
          x11::EdgeWidths{look.resize_edges->side, look.resize_edges->top, look.resize_edges->corner}));
    // Names the display in the reason: display ":0" gives "the X display :0 was lost".
    settings.on_lost = [on_lost = std::move(on_lost)](const std::string& display) {
      on_lost("the X display " + display + " was lost");
    };
    auto watch = x11::WindowWatch::start(std::move(settings));
    if (!watch) return std::unexpected(std::move(watch.error()));
    // A second watch of the same process replaces the first, destroying it.
    watches_[pid] = std::move(*watch);
    return {};
  }

  // A process with no watch is ignored, so a look change that arrives before watch() has succeeded
  // is dropped.
  void change_look(pid_t pid, window::DesktopLook look) override {
    if (auto found = watches_.find(pid); found != watches_.end())
      found->second->change(x11_look(look), x11_place(look));
  }

  void move(std::uint64_t window, window::Point at) override { desktop_->move(window, at.x, at.y); }

  std::optional<std::string> lost() override { return desktop_->lost(); }

  // The watches first: their threads claim windows on the relay.
  void stop() override {
    watches_.clear();
    relay_.reset();
  }

 private:
  std::unique_ptr<x11::Desktop> desktop_;
  std::shared_ptr<CloseRoutes> routes_;
  std::unique_ptr<x11::CloseRelay> relay_;  // absent: the engine keeps the close to itself
  std::unique_ptr<x11::PressRecord> presses_;
  std::map<pid_t, std::unique_ptr<x11::WindowWatch>> watches_;
};

// Where the display records no input, drags start from where the pointer is when asked for.
std::unique_ptr<x11::PressRecord> record_presses() {
  auto presses = x11::PressRecord::start();
  return presses ? std::move(*presses) : nullptr;
}

}  // namespace

// Fails only when the display connection fails. A relay that cannot start prints a notice prefixed
// with the product name and leaves closes to the engine, and a press record that cannot start is
// left absent.
std::expected<std::unique_ptr<window::Desktop>, std::string> connect_x11_desktop(std::string_view product) {
  auto desktop = x11::Desktop::connect();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  auto routes = std::make_shared<CloseRoutes>();
  auto relay = x11::CloseRelay::start([routes](std::uint32_t window) { routes->close(window); });
  if (!relay) {
    std::fprintf(stderr, "%.*s: %s: the window manager's close goes to the web engine itself\n",
                 static_cast<int>(product.size()), product.data(), relay.error().c_str());
    return std::make_unique<X11Desktop>(std::move(*desktop), std::move(routes), nullptr, record_presses());
  }
  return std::make_unique<X11Desktop>(std::move(*desktop), std::move(routes), std::move(*relay), record_presses());
}

}  // namespace qv::shell::app
