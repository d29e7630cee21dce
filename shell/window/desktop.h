// The desktop around the windows, where the system offers one to the shell (an X11 display):
// the primary monitor before any window exists, the pointer, and each window's look and state as
// the window manager has them. Absent on headless runs; tests use a fake.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "shell/types/icon_image.h"
#include "shell/window/native_window.h"

namespace qv::shell::window {

// What the shell holds on a window, whatever the engine writes there.
struct DesktopLook {
  bool frameless = false;
  Size min_inner;  // physical pixels; 0 by 0: none
  std::string title;
  std::string class_name;  // the window class ("Quillvane"); its instance name is the lower-case form
  std::optional<shell::IconImage> icon;
  // The resize edges the desktop keeps on a frameless window that can be resized; none without.
  std::optional<ResizeBands> resize_edges;
};

// A window as the window manager has it. Physical pixels.
struct DesktopState {
  Rect outer;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

struct PointerReading {
  Point at;
  bool primary_down = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual Monitor primary_monitor() = 0;
  virtual PointerReading pointer() = 0;
  // Where the primary button went down, while it is still down, as the desktop saw the press;
  // nothing where the desktop does not tell.
  virtual std::optional<Point> held_press() { return std::nullopt; }
  // Holds the first top-level window that process `pid` shows to `look`, from now on; its states
  // go to `on_state`, on any thread. Where the engine uses engine_display(), the user's requests
  // to the window manager to close that window go to `on_close` (any thread) instead of the engine.
  virtual std::expected<void, std::string> watch(pid_t pid, DesktopLook look,
                                                 std::function<void(const DesktopState&)> on_state,
                                                 std::function<void()> on_close) = 0;
  // The display the engine is to connect to, so that the window manager's close requests to the
  // watched windows reach the shell; empty: the program's own (the engine then acts on them).
  virtual std::string engine_display() { return {}; }
};

}  // namespace qv::shell::window
