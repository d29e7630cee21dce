/*
 * Turns a size request and a monitor into a new window's first outer rectangle, and compares
 * successive readings of a window to produce resize, move and focus events plus corrective bounds.
 * The caller reads metrics, using desktop_metrics for frameless windows, and passes each reading
 * to follow with the previous one. It then sends the events and applies reapply when present. The
 * limits come from physical_limits at the reading's scale.
 */
#include "shell/window/tracking.h"

#include <algorithm>

#include "shell/window/windows.h"

namespace qv::shell::window {

std::uint32_t dpi_for_scale(double scale) {
  // A scale of 1.25 gives 120; a scale that rounds to 0 or below falls back to 96.
  const std::int32_t dpi = round_half_away(scale * 96.0);
  return dpi > 0 ? static_cast<std::uint32_t>(dpi) : 96;
}

Rect initial_outer_bounds(const SizeRequest& request, const Monitor& monitor, Size chrome) {
  const Placement placement = place_centred(request, monitor.work_area, dpi_for_scale(monitor.scale));
  // Negative chrome counts as 0, and the position from place_centred is not shifted by it.
  return Rect{placement.position.x, placement.position.y,
              placement.position.x + placement.inner.width + std::max(0, chrome.width),
              placement.position.y + placement.inner.height + std::max(0, chrome.height)};
}

Rect first_outer_bounds(const SizeRequest& request, const Monitor& monitor, std::optional<double> x,
                        std::optional<double> y) {
  Rect outer = initial_outer_bounds(request, monitor, Size{});
  if (x || y) {
    const Size size{outer.width(), outer.height()};
    // Logical coordinates are multiplied by the monitor scale, so x 100 at scale 1.5 gives left
    // 150; the size from the centred placement is kept.
    if (x) outer.left = round_half_away(*x * monitor.scale);
    if (y) outer.top = round_half_away(*y * monitor.scale);
    outer.right = outer.left + size.width;
    outer.bottom = outer.top + size.height;
  }
  return outer;
}

WindowMetrics desktop_metrics(const DesktopState& now, const std::optional<WindowMetrics>& before,
                              const Monitor& monitor) {
  WindowMetrics m;
  m.outer = now.outer;
  // While minimised, the previous rectangle stands in, so follow sees no resize or move.
  if (now.minimized && before) m.outer = before->outer;
  // The client area and the window coincide for a frameless window.
  m.inner = {m.outer.width(), m.outer.height()};
  m.inner_position = {m.outer.left, m.outer.top};
  m.state = now.minimized ? WindowState::minimized : now.maximized ? WindowState::maximized : WindowState::normal;
  m.focused = now.focused;
  m.scale = monitor.scale;
  m.monitor = monitor;
  return m;
}

FollowOutcome follow(const std::optional<WindowMetrics>& before, const WindowMetrics& now, const SizeRequest& request) {
  FollowOutcome out;
  if (before) {
    // Events come in this order: resize, move, then focus or blur; a first reading gives none.
    if (before->inner != now.inner)
      out.events.push_back({kResizeEvent, "{\"width\":" + std::to_string(now.inner.width) +
                                              ",\"height\":" + std::to_string(now.inner.height) + "}"});
    if (before->outer.left != now.outer.left || before->outer.top != now.outer.top)
      out.events.push_back(
          {kMoveEvent, "{\"x\":" + std::to_string(now.outer.left) + ",\"y\":" + std::to_string(now.outer.top) + "}"});
    if (before->focused != now.focused)
      out.events.push_back({now.focused ? kFocusEvent : kBlurEvent, now.focused ? "true" : "false"});
  }

  // Maximised, minimised and fullscreen windows are never corrected.
  if (now.state != WindowState::normal) return out;
  const PhysicalLimits limits = physical_limits(request, now.scale);
  std::int32_t dw = 0, dh = 0;
  if (limits.min) {
    // Shortfalls below the minimum: a minimum of 800×600 with a client of 700×650 gives dw 100 and
    // dh 0.
    dw = std::max(0, limits.min->width - now.inner.width);
    dh = std::max(0, limits.min->height - now.inner.height);
  }
  if (limits.max) {
    // An axis over the maximum takes a negative difference, replacing the minimum's value for that
    // axis.
    if (now.inner.width > limits.max->width) dw = limits.max->width - now.inner.width;
    if (now.inner.height > limits.max->height) dh = limits.max->height - now.inner.height;
  }
  if (dw != 0 || dh != 0)
    out.reapply = Rect{now.outer.left, now.outer.top, now.outer.right + dw, now.outer.bottom + dh};
  return out;
}

}  // namespace qv::shell::window
