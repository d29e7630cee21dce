// The resize edges of a frameless window: thin input-only windows of the program's own along the
// engine window's edges and corners, each showing its resize cursor. A press on one is the
// program's own pointer grab, which it hands to the window manager (_NET_WM_MOVERESIZE) so that
// the manager resizes the window with its own feel and the window's size limits.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/x11/connection/connection.h"
#include "platform/x11/monitors/monitors.h"
#include "platform/x11/watch/watch.h"

namespace qv::x11 {

// The resize edges' sizes, physical pixels: `side` is the width of the bands outside the left,
// right and bottom edges, `top` the height of the band inside the top edge, `corner` how far a
// corner reaches along each edge it joins.
struct EdgeWidths {
  int side = 0, top = 0, corner = 0;
};

enum class Edge { top_left, top, top_right, right, bottom_right, bottom, bottom_left, left };

struct EdgeBand {
  Box box;  // root coordinates; empty: no band
  Edge edge = Edge::top;
  friend bool operator==(const EdgeBand&, const EdgeBand&) = default;
};

// A corner is two bands (along each of its edges), every other edge one.
inline constexpr std::size_t kEdgeBands = 12;

// The bands around a window whose client area is `window`. The top band lies inside the client
// area, every other band outside it; no two overlap. A window too small for two corners on an
// edge gets shorter corners; an empty window gets no bands.
std::array<EdgeBand, kEdgeBands> edge_bands(const Box& window, const EdgeWidths& widths);

// The direction _NET_WM_MOVERESIZE names for a resize from `edge`.
long moveresize_direction(Edge edge);

// The shape of the X cursor font shown over `edge`.
unsigned int cursor_shape(Edge edge);

// Keeps the edges on the watched window while it is shown and not maximised (or full screen), and
// only where the window manager offers _NET_WM_MOVERESIZE. A hook of the window's watch: it runs on
// the watch's thread and makes its windows on the watch's connection, so the edges end with the
// window or the watch, and closing that connection takes them off the display.
class ResizeEdges final : public WatchHook {
 public:
  explicit ResizeEdges(EdgeWidths widths) : widths_(widths) {}

  void found(Connection& c, WindowId window) override;
  void event(Connection& c, _XEvent& event) override;
  void settled(Connection& c) override;
  void gone(Connection& c, WindowId window) override;

 private:
  void make_bands(Connection& c);
  void find_top_level(Connection& c);
  std::optional<Box> edge_box(Connection& c);
  void refresh(Connection& c);
  void hand_over(Connection& c, std::size_t band, int x, int y, unsigned int button, unsigned long time);

  EdgeWidths widths_;
  WindowId window_ = 0;                       // the engine's window; 0 while there is none
  WindowId top_level_ = 0;                    // its ancestor on the root (the manager's frame, or itself)
  std::array<WindowId, kEdgeBands> bands_{};  // made once, on the watch's connection
  std::array<EdgeBand, kEdgeBands> shown_ = edge_bands({}, {});  // where each band is; empty: unmapped
  std::optional<bool> offered_;  // whether the manager offers _NET_WM_MOVERESIZE; unknown: not read yet
  bool dirty_ = false;           // the window or its frame changed: the bands follow once the events are read
};

}  // namespace qv::x11
