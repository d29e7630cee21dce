/*
 * Turns a window's logical size request into physical pixels at a given dpi, centres it in a work
 * area, and works out the invisible frame between a framed window's outer rectangle and its client
 * area. place_centred chains scale_for_dpi, physical_inner_size and centred_position. outer_size,
 * min_max_info and client_rect add or remove the same InvisibleFrame, so the frame they use must
 * be built for the window's dpi. border_region and border_hit_test share the band sizes cx and cy
 * and a BorderMode, and resize_bands supplies such sizes from the dpi.
 */
#include "shell/window/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/os/system_metrics.h"

namespace qv::shell::window {

// So 1.5 becomes 2 and -1.5 becomes -2, where plain truncation would give 1 and -1.
std::int32_t round_half_away(double value) {
  return static_cast<std::int32_t>(std::round(value));  // std::round rounds halves away from zero
}

// A dpi of 0 counts as 96 and gives a scale of 1; 144 dpi gives 1.5.
double scale_for_dpi(std::uint32_t dpi) { return static_cast<double>(dpi == 0 ? 96 : dpi) / 96.0; }

// Each limit is scaled and rounded on its own; an absent minimum or maximum stays absent.
PhysicalLimits physical_limits(const SizeRequest& request, double scale) {
  PhysicalLimits limits;
  if (request.min)
    limits.min = Size{round_half_away(request.min->width * scale), round_half_away(request.min->height * scale)};
  if (request.max)
    limits.max = Size{round_half_away(request.max->width * scale), round_half_away(request.max->height * scale)};
  return limits;
}

Size physical_inner_size(const SizeRequest& request, double scale) {
  const PhysicalLimits limits = physical_limits(request, scale);
  double width = request.inner.width * scale;
  double height = request.inner.height * scale;
  if (limits.max) {
    width = std::min(width, static_cast<double>(limits.max->width));
    height = std::min(height, static_cast<double>(limits.max->height));
  }
  if (limits.min) {
    width = std::max(width, static_cast<double>(limits.min->width));
    height = std::max(height, static_cast<double>(limits.min->height));
  }
  return Size{std::max(round_half_away(width), 0), std::max(round_half_away(height), 0)};
}

// A 1920 wide work area at left 0 and a 1000 wide window give x = 460.
Point centred_position(const Rect& work_area, Size size) {
  // Integer division truncates toward zero, so a negative difference halves toward zero too.
  return Point{(work_area.width() - size.width) / 2 + work_area.left,
               (work_area.height() - size.height) / 2 + work_area.top};
}

Placement place_centred(const SizeRequest& request, const Rect& work_area, std::uint32_t dpi) {
  const double scale = scale_for_dpi(dpi);
  const Size inner = physical_inner_size(request, scale);
  return Placement{centred_position(work_area, inner), inner, scale};
}

// At 144 dpi with a top frame the top band is round(1.5) = 2 pixels; without one it is 0.
InvisibleFrame invisible_frame(std::uint32_t dpi, bool top_frame_supported) {
  using os::SystemMetric;
  const std::int32_t side = os::system_metric_for_dpi(SystemMetric::cx_frame, dpi) +
                            os::system_metric_for_dpi(SystemMetric::cx_padded_border, dpi);
  const std::int32_t top = top_frame_supported ? round_half_away(scale_for_dpi(dpi)) : 0;
  return InvisibleFrame{side, top};
}

// The side band counts on the left, right and bottom but the top band only once: 800 by 600 with
// side 8 and top 1 gives 816 by 609.
Size outer_size(Size inner, const InvisibleFrame& frame) {
  return Size{inner.width + 2 * frame.side, inner.height + frame.top + frame.side};
}

Rect client_rect(const Rect& window_rect, bool maximized, const Rect& monitor_work_area, const AutoHideEdges& auto_hide,
                 bool shadow, const InvisibleFrame& frame) {
  // A maximized window ignores its own rectangle and fills the monitor's work area.
  if (maximized) {
    // An auto-hiding taskbar only appears when the pointer can reach the monitor's edge.
    Rect r = monitor_work_area;
    if (auto_hide.left) r.left += 1;
    if (auto_hide.top) r.top += 1;
    if (auto_hide.right) r.right -= 1;
    if (auto_hide.bottom) r.bottom -= 1;
    return r;
  }
  // Without a shadow there is no invisible frame to remove.
  if (!shadow) return window_rect;
  return Rect{window_rect.left + frame.side, window_rect.top + frame.top, window_rect.right - frame.side,
              window_rect.bottom - frame.side};
}

// With no minimum, the system's minimum tracking size stays; the maximum stays unset without a
// limit.
MinMaxInfo min_max_info(const PhysicalLimits& limits, const InvisibleFrame& frame, Size system_min_track) {
  MinMaxInfo info;
  info.min_track = limits.min ? outer_size(*limits.min, frame) : system_min_track;
  if (limits.max) info.max_track = outer_size(*limits.max, frame);
  return info;
}

// In top_band mode only a band of cy rows at the top is left out of the inner rectangle; otherwise
// every side is inset by cx or cy.
BorderRegion border_region(Size client, std::int32_t cx, std::int32_t cy, BorderMode mode) {
  const Rect outer{0, 0, client.width, client.height};
  if (mode == BorderMode::top_band) return {outer, Rect{0, cy, client.width, client.height}};
  return {outer, Rect{cx, cy, client.width - cx, client.height - cy}};
}

HitTest border_hit_test(Point p, const Rect& rect, std::int32_t cx, std::int32_t cy, BorderMode mode) {
  if (mode == BorderMode::top_band) {
    const bool in_band = p.y >= rect.top && p.y < rect.top + cy && p.x >= rect.left && p.x < rect.right;
    return in_band ? HitTest::top : HitTest::transparent;
  }
  const bool left = p.x < rect.left + cx;
  const bool right = p.x >= rect.right - cx;
  const bool top = p.y < rect.top + cy;
  const bool bottom = p.y >= rect.bottom - cy;
  // Only these combinations name an edge; a point on two opposite edges (a client area
  // narrower or lower than two bands) names none.
  const int edges = (left ? 1 : 0) | (right ? 2 : 0) | (top ? 4 : 0) | (bottom ? 8 : 0);
  switch (edges) {
    case 1:
      return HitTest::left;
    case 2:
      return HitTest::right;
    case 4:
      return HitTest::top;
    case 8:
      return HitTest::bottom;
    case 4 | 1:
      return HitTest::top_left;
    case 4 | 2:
      return HitTest::top_right;
    case 8 | 1:
      return HitTest::bottom_left;
    case 8 | 2:
      return HitTest::bottom_right;
    default:
      break;
  }
  return HitTest::transparent;
}

// The band width comes from the side metrics with the top frame off, so it does not depend on top
// frame support; the height uses cy_frame.
ResizeBands resize_bands(std::uint32_t dpi) {
  const std::int32_t side = invisible_frame(dpi, false).side;
  // A corner twice the band's width along each edge is as easy to hit as a framed window's.
  return ResizeBands{side, os::system_metric_for_dpi(os::SystemMetric::cy_frame, dpi), 2 * side};
}

}  // namespace qv::shell::window
