// The engine's top-level window on the desktop, watched on a thread and an X connection of its
// own: found whatever the window manager's nesting (as the engine creates it, or from the
// manager's client list and the window tree), given its look and place before it is first mapped
// where the engine leaves time for it, held to its look, and its state reported.
//
// Other concerns of the same window (its input, its closing) hook in with a WatchHook: the watch
// tells each hook, on the watch's thread and with the watch's connection, the window it found,
// every X event it reads (a hook may select more on that connection, make windows of its own
// there, and take a generic event's data), the window's state as it changes, and the window's
// end. A hook uses that connection there and only there; work that needs X on another thread
// opens a connection of its own.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/connection.h"
#include "platform/x11/look/look.h"
#include "platform/x11/monitors/monitors.h"

namespace qv::x11 {

struct WatchedWindow {
  WindowId window = 0;  // the engine's top-level window
  Box outer;            // its rectangle on the root window
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  friend bool operator==(const WatchedWindow&, const WatchedWindow&) = default;
};

class WatchHook {
 public:
  virtual ~WatchHook() = default;
  // The engine's window was found (before its first map where possible).
  virtual void found(Connection&, WindowId) {}
  // Every event the watch reads, after the watch's own handling.
  virtual void event(Connection&, _XEvent&) {}
  // The events read in one go were all handled: work that follows a burst of them is done once.
  virtual void settled(Connection&) {}
  // The window's state, whenever it changes (first when it is found).
  virtual void state(Connection&, const WatchedWindow&) {}
  // The window was destroyed.
  virtual void gone(Connection&, WindowId) {}
};

struct WatchSettings {
  pid_t pid = 0;  // the engine's process: its first top-level window is watched
  WindowLook look;
  std::optional<Box> place;  // where the window's client area goes (physical pixels); absent: left alone
  std::function<void(const WatchedWindow&)> on_state;       // the watch's thread
  std::function<void(const std::string& display)> on_lost;  // the display went away; the watch's thread
  std::vector<std::shared_ptr<WatchHook>> hooks;
};

class WindowWatch {
 public:
  // Starts the watch's thread, which opens its connection and takes a window already shown at once.
  static std::expected<std::unique_ptr<WindowWatch>, std::string> start(WatchSettings settings);
  ~WindowWatch();  // stops the thread, which closes its connection; the window keeps its look
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // A new look and place for the window, put on from the watch's thread. Any thread.
  void change(WindowLook look, std::optional<Box> place);

 private:
  struct Watcher;
  explicit WindowWatch(std::shared_ptr<Watcher> watcher);
  std::shared_ptr<Watcher> watcher_;
};

// Asks the window manager to move (and, with a size, resize) a managed window: its client area's
// top-left corner to (x, y), as a move of the user's own (a drag is not held on the screen).
void move_resize(Connection& c, WindowId w, int x, int y, std::optional<std::pair<int, int>> size = std::nullopt);

}  // namespace qv::x11
