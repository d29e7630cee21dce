// How the shell follows a window it cannot hook into directly: the first placement from the
// monitor's work area, and, from two readings of the window's metrics, the window events to send
// and the bounds to re-apply when the user has sized the client area past its limits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window/desktop.h"
#include "shell/window/geometry.h"
#include "shell/window/native_window.h"

namespace qv::shell::window {

// The DPI that a scale factor stands for (1.0 is 96).
std::uint32_t dpi_for_scale(double scale);

// The outer rectangle of a new centred window: its client area sized from the request (clamped to
// the limits) at the monitor's scale, its outer top-left corner centred on the work area by the
// client size alone, and `chrome` (outer size minus client size) added to the size.
Rect initial_outer_bounds(const SizeRequest& request, const Monitor& monitor, Size chrome);

struct WindowEvent {
  std::string_view event;
  std::string payload;  // JSON text
  friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

struct FollowOutcome {
  std::vector<WindowEvent> events;
  std::optional<Rect> reapply;  // outer bounds that bring the client area back within the limits
};

// Compares a reading with the one before (none for the first reading, which sends nothing).
// Resize carries the client size {width, height}, move the outer position {x, y}; focus and blur
// carry true and false. A window in the normal state whose client area lies outside the limits
// gets bounds grown (or shrunk) by the difference, keeping its top-left corner.
FollowOutcome follow(const std::optional<WindowMetrics>& before, const WindowMetrics& now, const SizeRequest& request);

// The outer rectangle a new window is given before it is shown: centred as above with no frame
// of its own (`chrome` 0), or at the logical position the definition gives.
Rect first_outer_bounds(const SizeRequest& request, const Monitor& monitor, std::optional<double> x,
                        std::optional<double> y);

// A reading of the window manager's side of a frameless window (its client area is the whole
// window) as window metrics for follow(). While minimised the window's place is not news: the
// rectangle stays the one read before.
WindowMetrics desktop_metrics(const DesktopState& now, const std::optional<WindowMetrics>& before,
                              const Monitor& monitor);

}  // namespace qv::shell::window
