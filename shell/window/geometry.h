// Window geometry of the frameless main window, as pure functions of the monitor's work
// area, its DPI and the frame metrics: placement, size limits, the invisible sizing frame,
// the client area, the limits the window manager is given, and the border window's bands
// and hit-test codes. Nothing here touches a native window, so every rule can be checked
// with plain numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::shell::window {

struct Point {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  std::int32_t width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// left/top inclusive, right/bottom exclusive.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Rounds to the nearest integer, halves away from zero.
std::int32_t round_half_away(double value);

// Scale factor of a DPI (96 DPI is 1.0).
double scale_for_dpi(std::uint32_t dpi);

struct LogicalSize {
  double width = 0, height = 0;
};

// What the window definition asks for, in logical pixels.
struct SizeRequest {
  LogicalSize inner;
  std::optional<LogicalSize> min;
  std::optional<LogicalSize> max;
};

// The limits in physical pixels; an absent maximum is unbounded.
struct PhysicalLimits {
  std::optional<Size> min;
  std::optional<Size> max;
};

PhysicalLimits physical_limits(const SizeRequest& request, double scale);

// The inner size in physical pixels: scaled, clamped between the limits, rounded, never negative.
Size physical_inner_size(const SizeRequest& request, double scale);

// Outer top-left corner of a window of `size` centred on `work_area`; each halving truncates
// toward zero and the result is not pulled back into the work area.
Point centred_position(const Rect& work_area, Size size);

struct Placement {
  Point position;  // outer top-left corner, physical pixels
  Size inner;      // client size, physical pixels
  double scale = 1.0;
};

Placement place_centred(const SizeRequest& request, const Rect& work_area, std::uint32_t dpi);

// The invisible frame of a frameless window with a shadow: `side` on the left, right and
// bottom, `top` on the top (1 DPI-unit on newer window managers, 0 on older ones).
struct InvisibleFrame {
  std::int32_t side = 0;
  std::int32_t top = 0;
  friend bool operator==(const InvisibleFrame&, const InvisibleFrame&) = default;
};

InvisibleFrame invisible_frame(std::uint32_t dpi, bool top_frame_supported);

Size outer_size(Size inner, const InvisibleFrame& frame);

// Which edges of a monitor hold an auto-hiding taskbar.
struct AutoHideEdges {
  bool left = false, top = false, right = false, bottom = false;
};

// The client rectangle the window manager is told for a given window rectangle.
Rect client_rect(const Rect& window_rect, bool maximized, const Rect& monitor_work_area, const AutoHideEdges& auto_hide,
                 bool shadow, const InvisibleFrame& frame);

// What the window answers when the window manager asks for its tracking limits.
struct MinMaxInfo {
  Size min_track;
  std::optional<Size> max_track;  // absent: the system's own
};

MinMaxInfo min_max_info(const PhysicalLimits& limits, const InvisibleFrame& frame, Size system_min_track);

// The border window that supplies the resize edges a frameless window lacks.
enum class BorderMode { top_band, all_sides };

// The region the border window covers: `outer` minus `inner`.
struct BorderRegion {
  Rect outer;
  Rect inner;
};

BorderRegion border_region(Size client, std::int32_t cx, std::int32_t cy, BorderMode mode);

// Hit-test codes as the window manager knows them.
enum class HitTest : std::int32_t {
  transparent = -1,
  left = 10,
  right = 11,
  top = 12,
  top_left = 13,
  top_right = 14,
  bottom = 15,
  bottom_left = 16,
  bottom_right = 17,
};

// The code for a point inside the border window's rectangle; `transparent` passes the press
// to the web view beneath. A point on two opposite edges has no edge.
HitTest border_hit_test(Point point, const Rect& rect, std::int32_t cx, std::int32_t cy, BorderMode mode);

// The resize edges of a frameless window on a desktop without an invisible frame of its own:
// bands `side` wide outside the left, right and bottom edges (where the invisible sizing frame
// would be), a band `top` high across the top of the client area (the border window's band),
// and corners that reach `corner` along each edge they join. Physical pixels.
struct ResizeBands {
  std::int32_t side = 0, top = 0, corner = 0;
  friend bool operator==(const ResizeBands&, const ResizeBands&) = default;
};

ResizeBands resize_bands(std::uint32_t dpi);

}  // namespace qv::shell::window
