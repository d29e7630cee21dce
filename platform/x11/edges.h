// The resize edges of a frameless window: thin input-only windows of the program's own along the
// engine window's edges and corners, each showing its resize cursor. A press on one is the
// program's own pointer grab, which it hands to the window manager (_NET_WM_MOVERESIZE) so that
// the manager resizes the window with its own feel and the window's size limits.
#pragma once

#include <array>
#include <memory>

#include "platform/x11/monitors.h"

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

// Keeps the edges on one window while it is shown and not maximised (or full screen), and only
// where the window manager offers _NET_WM_MOVERESIZE. Runs on a thread with an X connection of
// its own (opened, used and closed there) and follows the window by the server's notices.
class ResizeEdges {
 public:
  // `window` is the engine's top-level client window; nothing is shown where no display opens.
  static std::unique_ptr<ResizeEdges> start(unsigned long window, EdgeWidths widths);
  ~ResizeEdges();  // the edges go away with the thread
  ResizeEdges(const ResizeEdges&) = delete;
  ResizeEdges& operator=(const ResizeEdges&) = delete;

 private:
  struct Runner;
  explicit ResizeEdges(std::unique_ptr<Runner> runner);
  std::unique_ptr<Runner> runner_;
};

}  // namespace qv::x11
