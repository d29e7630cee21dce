// What the window command set and the close flow need of a native window. The engine-backed
// window implements it in shell/app; tests use a fake. Sizes and positions are physical pixels.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shell/window/geometry.h"

namespace qv::shell::window {

enum class WindowState { normal, minimized, maximized, fullscreen };

// One monitor: its rectangle and the part of it that windows may use, with its scale.
struct Monitor {
  std::optional<std::string> name;  // absent when the system gives none
  double scale = 1.0;
  Rect bounds;
  Rect work_area;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

enum class ThemeKind { light, dark };

// Everything the queries read, taken in one go.
struct WindowMetrics {
  Rect outer;            // the window's outer rectangle
  Point inner_position;  // top-left corner of the client area
  Size inner;            // the client area's size
  WindowState state = WindowState::normal;
  bool focused = false;
  double scale = 1.0;
  Monitor monitor;  // the monitor the window is on
  ThemeKind theme = ThemeKind::light;
  friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual std::expected<WindowMetrics, std::string> metrics() = 0;
  virtual std::expected<void, std::string> set_state(WindowState state) = 0;
  // Moves and sizes the outer rectangle; the window leaves any maximised or minimised state.
  virtual std::expected<void, std::string> set_outer_bounds(const Rect& outer) = 0;
  // Moves the window with the pointer while the button that pressed a drag region stays down.
  // Where the system offers no pointer to follow, nothing moves.
  virtual std::expected<void, std::string> start_dragging() { return {}; }
  // Whether the system reports the window's changes itself, so that no reading of it is needed
  // for its window events.
  virtual bool reports_changes() const { return false; }
  // Destroys the native window. No notice of it comes back to the store.
  virtual void destroy() = 0;
};

}  // namespace qv::shell::window
