// The desktop around the windows, where the system offers one to the shell (an X11 display):
// the primary monitor before any window exists, the pointer, and each window's look and state as
// the window manager has them. Absent on headless runs; tests use a fake.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
  std::optional<Rect> place;  // the client area's rectangle, physical pixels; absent: the engine's own
  // The resize edges the desktop keeps on a frameless window that can be resized; none without.
  std::optional<ResizeBands> resize_edges;
};

// A window as the window manager has it. Physical pixels.
struct DesktopState {
  Rect outer;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  std::uint64_t window = 0;  // the desktop's handle of the window, for move()
  friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

struct PointerReading {
  Point at;
  bool primary_down = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The primary monitor's part of the work area, and the scale the engine is expected to use
  // (the engine's own answer for its window decides).
  virtual Monitor primary_monitor() = 0;
  virtual PointerReading pointer() = 0;
  // Where the primary button went down, while it is still down, as the desktop saw the press;
  // nothing where the desktop does not tell.
  virtual std::optional<Point> held_press() { return std::nullopt; }
  // Holds the first top-level window that process `pid` shows to `look`, from now on (before it
  // is first shown where the engine leaves time for it); its states go to `on_state`, and the
  // desktop's end to `on_lost` with why, on any thread. Where the engine uses engine_display(),
  // the user's requests to the window manager to close that window go to `on_close` (any thread)
  // instead of the engine.
  virtual std::expected<void, std::string> watch(pid_t pid, DesktopLook look,
                                                 std::function<void(const DesktopState&)> on_state,
                                                 std::function<void()> on_close,
                                                 std::function<void(std::string)> on_lost) = 0;
  // The display the engine is to connect to, so that the window manager's close requests to the
  // watched windows reach the shell; empty: the program's own (the engine then acts on them).
  virtual std::string engine_display() { return {}; }
  // A new look (and place) for the window of `pid`.
  virtual void change_look(pid_t pid, DesktopLook look) = 0;
  // Moves a window's client area's top-left corner to `at`, keeping its size, as a move of the
  // user's (not held on the screen).
  virtual void move(std::uint64_t window, Point at) = 0;
  // Why the desktop went away, or nothing while it is there.
  virtual std::optional<std::string> lost() = 0;
  // Ends the desktop's threads and closes what the engine reached the display through, as the
  // program ends (after the engine): nothing is reported from then on. The windows keep their
  // look.
  virtual void stop() {}
};

}  // namespace qv::shell::window
