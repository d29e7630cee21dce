// The resize edges' layout around a window, their resize directions and cursors, and the primary
// button's state from recorded presses.
#include <X11/cursorfont.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/input/edges.h"
#include "platform/x11/input/presses.h"

namespace qv::x11 {
namespace {

std::vector<Box> boxes_of(const std::array<EdgeBand, kEdgeBands>& bands, Edge edge) {
  std::vector<Box> out;
  for (const EdgeBand& b : bands)
    if (b.edge == edge && b.box.width > 0) out.push_back(b.box);
  return out;
}

// Which edge a point falls on, or nothing; no point falls on two bands.
std::optional<Edge> edge_at(const std::array<EdgeBand, kEdgeBands>& bands, int x, int y) {
  std::optional<Edge> found;
  for (const EdgeBand& b : bands) {
    if (x >= b.box.x && x < b.box.x + b.box.width && y >= b.box.y && y < b.box.y + b.box.height) {
      EXPECT_FALSE(found) << "two bands at " << x << "," << y;
      found = b.edge;
    }
  }
  return found;
}

TEST(X11Edges, BandsAroundAWindowAt96Dpi) {
  const Box window{300, 120, 1320, 840};
  const auto bands = edge_bands(window, {8, 4, 16});
  // Outside on the left, right and bottom (the sizing frame's place), inside along the top.
  EXPECT_EQ(boxes_of(bands, Edge::right), (std::vector<Box>{{1620, 136, 8, 808}}));
  EXPECT_EQ(boxes_of(bands, Edge::left), (std::vector<Box>{{292, 136, 8, 808}}));
  EXPECT_EQ(boxes_of(bands, Edge::bottom), (std::vector<Box>{{316, 960, 1288, 8}}));
  EXPECT_EQ(boxes_of(bands, Edge::top), (std::vector<Box>{{316, 120, 1288, 4}}));
  // A corner reaches along both of its edges.
  EXPECT_EQ(boxes_of(bands, Edge::bottom_right), (std::vector<Box>{{1620, 944, 8, 24}, {1604, 960, 16, 8}}));
  EXPECT_EQ(boxes_of(bands, Edge::top_left), (std::vector<Box>{{292, 120, 8, 16}, {300, 120, 16, 4}}));

  struct Probe {
    int x, y;
    std::optional<Edge> edge;
  };
  const Probe probes[] = {
      {960, 120, Edge::top},           {960, 123, Edge::top},
      {960, 124, std::nullopt},                                    // just below the top band: the page's
      {960, 500, std::nullopt},        {1619, 500, std::nullopt},  // the page's own right column
      {1620, 500, Edge::right},        {1627, 500, Edge::right},
      {1628, 500, std::nullopt},       {299, 500, Edge::left},
      {291, 500, std::nullopt},        {960, 960, Edge::bottom},
      {960, 967, Edge::bottom},        {1627, 967, Edge::bottom_right},
      {1610, 965, Edge::bottom_right}, {1625, 950, Edge::bottom_right},
      {292, 967, Edge::bottom_left},   {305, 121, Edge::top_left},
      {295, 130, Edge::top_left},      {1615, 121, Edge::top_right},
      {1625, 125, Edge::top_right},    {295, 119, std::nullopt},  // nothing above the window
  };
  for (const Probe& p : probes) EXPECT_EQ(edge_at(bands, p.x, p.y), p.edge) << p.x << "," << p.y;
}

TEST(X11Edges, BandsScaleAndShrinkWithTheWindow) {
  // At 1.5 the bands are the sizing frame's at 144 DPI.
  const auto wide = edge_bands({0, 0, 1980, 1260}, {12, 6, 24});
  EXPECT_EQ(boxes_of(wide, Edge::right), (std::vector<Box>{{1980, 24, 12, 1212}}));
  EXPECT_EQ(boxes_of(wide, Edge::top), (std::vector<Box>{{24, 0, 1932, 6}}));

  // Too narrow for two full corners: the corners share the edge and the edge band is gone.
  const auto narrow = edge_bands({0, 0, 20, 500}, {8, 4, 16});
  EXPECT_TRUE(boxes_of(narrow, Edge::top).empty());
  EXPECT_TRUE(boxes_of(narrow, Edge::bottom).empty());
  EXPECT_EQ(boxes_of(narrow, Edge::top_left), (std::vector<Box>{{-8, 0, 8, 10}, {0, 0, 10, 4}}));
  EXPECT_EQ(boxes_of(narrow, Edge::top_right), (std::vector<Box>{{10, 0, 10, 4}, {20, 0, 8, 10}}));

  // No window, no bands.
  for (const EdgeBand& b : edge_bands({5, 5, 0, 0}, {8, 4, 16})) EXPECT_EQ(b.box, Box{});
}

TEST(X11Edges, EachEdgeResizesItsWayUnderItsCursor) {
  struct Case {
    Edge edge;
    long direction;  // _NET_WM_MOVERESIZE_SIZE_*
    unsigned int cursor;
  };
  const Case cases[] = {
      {Edge::top_left, 0, XC_top_left_corner},         {Edge::top, 1, XC_top_side},
      {Edge::top_right, 2, XC_top_right_corner},       {Edge::right, 3, XC_right_side},
      {Edge::bottom_right, 4, XC_bottom_right_corner}, {Edge::bottom, 5, XC_bottom_side},
      {Edge::bottom_left, 6, XC_bottom_left_corner},   {Edge::left, 7, XC_left_side},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moveresize_direction(c.edge), c.direction) << static_cast<int>(c.edge);
    EXPECT_EQ(cursor_shape(c.edge), c.cursor) << static_cast<int>(c.edge);
  }
}

TEST(X11Presses, ThePrimaryPressCountsUntilItsRelease) {
  PrimaryButton primary;
  EXPECT_FALSE(primary.held());
  primary.pressed(3, {1, 2, 10});  // another button is no drag's press
  EXPECT_FALSE(primary.held());
  primary.pressed(1, {500, 140, 11});
  primary.released(3);
  EXPECT_EQ(primary.held(), (Press{500, 140, 11}));
  primary.released(1);
  EXPECT_FALSE(primary.held());
  primary.pressed(1, {600, 150, 20});
  EXPECT_EQ(primary.held(), (Press{600, 150, 20}));
}

}  // namespace
}  // namespace qv::x11
