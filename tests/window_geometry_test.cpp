/*
 * Tests the pure geometry behind the main window. A logical size request is scaled by DPI and
 * clamped to its limits, centred on a monitor's work area, widened by the invisible frame into an
 * outer size, and turned back into a client rectangle. The same frame sizes feed the tracking
 * limits, the border region and the hit test that names a resize edge or corner. No call touches a
 * window: each case passes fixed rectangles and DPI values.
 */
#include "shell/window/geometry.h"

#include <gtest/gtest.h>

#include "platform/os/system_metrics.h"

namespace qv::shell::window {
namespace {

// Asks for 1320x840 logical pixels with a 380x500 minimum and no maximum.
const SizeRequest kMain{{1320, 840}, LogicalSize{380, 500}, std::nullopt};

TEST(WindowGeometry, CentresOnTheWorkArea) {
  struct Case {
    Rect work;
    std::uint32_t dpi;
    Point position;
    Size inner;
  };
  // At 144 DPI the scale is 1.5, so 1320x840 becomes 1980x1260, and centring on 2880x1560 gives
  // (2880-1980)/2 = 450 and (1560-1260)/2 = 150. Too small an area gives (1000-1320)/2 = -160, and
  // an offset area adds its origin: 100+300 = 400.
  const Case cases[] = {
      {{0, 0, 1920, 1040}, 96, {300, 100}, {1320, 840}},
      {{0, 0, 2880, 1560}, 144, {450, 150}, {1980, 1260}},
      // Odd differences halve toward zero; nothing pulls the window back into the area.
      {{0, 0, 1921, 1040}, 96, {300, 100}, {1320, 840}},
      {{0, 0, 1279, 1040}, 96, {-20, 100}, {1320, 840}},
      {{0, 0, 1000, 700}, 96, {-160, -70}, {1320, 840}},
      {{100, 50, 2020, 1090}, 96, {400, 150}, {1320, 840}},
  };
  for (const Case& c : cases) {
    const Placement p = place_centred(kMain, c.work, c.dpi);
    EXPECT_EQ(p.position, c.position) << c.work.width() << " at " << c.dpi;
    EXPECT_EQ(p.inner, c.inner) << c.work.width() << " at " << c.dpi;
  }
  // 1279 wide: 20 pixels overhang on the left and 21 on the right.
  const Placement p = place_centred(kMain, {0, 0, 1279, 1040}, 96);
  EXPECT_EQ(-p.position.x, 20);
  EXPECT_EQ(p.position.x + p.inner.width - 1279, 21);
}

TEST(WindowGeometry, LimitsInPhysicalPixels) {
  // 120 DPI is scale 1.25, so the 380x500 minimum becomes 475x625.
  const PhysicalLimits at120 = physical_limits(kMain, scale_for_dpi(120));
  ASSERT_TRUE(at120.min);
  EXPECT_EQ(*at120.min, (Size{475, 625}));
  EXPECT_FALSE(at120.max);

  // Clamping and rounding half away from zero.
  const SizeRequest small{{100.5, 200}, LogicalSize{380, 500}, std::nullopt};
  EXPECT_EQ(physical_inner_size(small, 1.0), (Size{380, 500}));
  const SizeRequest big{{5000, 5000}, std::nullopt, LogicalSize{800.5, 600}};
  EXPECT_EQ(physical_inner_size(big, 1.0), (Size{801, 600}));
  const SizeRequest negative{{-3, 2.5}, std::nullopt, std::nullopt};
  EXPECT_EQ(physical_inner_size(negative, 1.0), (Size{0, 3}));
  EXPECT_EQ(round_half_away(-2.5), -3);
  EXPECT_EQ(round_half_away(2.5), 3);
}

TEST(WindowGeometry, InvisibleFrameAndOuterSize) {
  // The side is the sum of two DPI-scaled metrics. The top is 1 pixel at 96 DPI, 1.5 rounded to 2
  // at 144, and 0 when the flag is false.
  const InvisibleFrame f96 = invisible_frame(96, true);
  EXPECT_EQ(f96.side, os::system_metric_for_dpi(os::SystemMetric::cx_frame, 96) +
                          os::system_metric_for_dpi(os::SystemMetric::cx_padded_border, 96));
  EXPECT_EQ(f96.top, 1);
  EXPECT_EQ(invisible_frame(144, true).top, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(invisible_frame(144, false).top, 0);
  // Only the top is added vertically: 1320 + 2*8 = 1336 wide and 840 + 1 = 849 high.
  EXPECT_EQ(outer_size({1320, 840}, {8, 1}), (Size{1336, 849}));
}

TEST(WindowGeometry, ClientArea) {
  const InvisibleFrame frame{8, 1};
  const Rect window{292, 99, 1628, 948};
  const Rect work{0, 0, 1920, 1040};
  // The left, right and bottom come in by the side value and the top by the top value: 292+8 =
  // 300, 99+1 = 100, 1628-8 = 1620, 948-8 = 940. A true second argument uses the work area
  // instead, and each edge set in the fourth argument pulls that side in by one pixel.
  EXPECT_EQ(client_rect(window, false, work, {}, true, frame), (Rect{300, 100, 1620, 940}));
  EXPECT_EQ(client_rect(window, false, work, {}, false, frame), window);
  EXPECT_EQ(client_rect(window, true, work, {}, true, frame), work);
  EXPECT_EQ(client_rect(window, true, work, {.left = true, .bottom = true}, true, frame), (Rect{1, 0, 1920, 1039}));
  EXPECT_EQ(client_rect(window, true, work, {true, true, true, true}, true, frame), (Rect{1, 1, 1919, 1039}));
}

TEST(WindowGeometry, TrackingLimits) {
  const InvisibleFrame frame{8, 1};
  const MinMaxInfo info = min_max_info(physical_limits(kMain, 1.0), frame, {136, 39});
  // The minimum grows by the frame on both sides and top plus bottom: 380+16 = 396 and 500+1+8 =
  // 509. With no limits, the third argument is used as given.
  EXPECT_EQ(info.min_track, (Size{396, 509}));
  EXPECT_FALSE(info.max_track);
  const MinMaxInfo none = min_max_info({}, frame, {136, 39});
  EXPECT_EQ(none.min_track, (Size{136, 39}));
}

TEST(WindowGeometry, BorderRegion) {
  const BorderRegion band = border_region({1320, 840}, 4, 4, BorderMode::top_band);
  EXPECT_EQ(band.outer, (Rect{0, 0, 1320, 840}));
  // top_band leaves out only the top 4 rows, while all_sides insets each side by 4.
  EXPECT_EQ(band.inner, (Rect{0, 4, 1320, 840}));
  const BorderRegion sides = border_region({1320, 840}, 4, 4, BorderMode::all_sides);
  EXPECT_EQ(sides.inner, (Rect{4, 4, 1316, 836}));
}

TEST(WindowGeometry, HitTestCodes) {
  const Rect r{0, 0, 100, 80};
  struct Case {
    Point p;
    BorderMode mode;
    HitTest expected;
  };
  const Case cases[] = {
      {{50, 0}, BorderMode::top_band, HitTest::top},
      {{50, 3}, BorderMode::top_band, HitTest::top},
      {{50, 4}, BorderMode::top_band, HitTest::transparent},  // just below the band
      {{0, 0}, BorderMode::top_band, HitTest::top},
      {{2, 40}, BorderMode::all_sides, HitTest::left},
      {{96, 40}, BorderMode::all_sides, HitTest::right},
      {{50, 1}, BorderMode::all_sides, HitTest::top},
      {{50, 76}, BorderMode::all_sides, HitTest::bottom},
      {{1, 1}, BorderMode::all_sides, HitTest::top_left},
      {{99, 0}, BorderMode::all_sides, HitTest::top_right},
      {{0, 79}, BorderMode::all_sides, HitTest::bottom_left},
      {{99, 79}, BorderMode::all_sides, HitTest::bottom_right},
      {{50, 40}, BorderMode::all_sides, HitTest::transparent},
  };
  // A point within 4 pixels of an edge names that edge, and within both bands names the corner; y
  // 4 is already past the band.
  for (const Case& c : cases) EXPECT_EQ(border_hit_test(c.p, r, 4, 4, c.mode), c.expected) << c.p.x << "," << c.p.y;

  // A client area narrower than two bands: a press on both side edges names no edge.
  const Rect narrow{0, 0, 6, 80};
  EXPECT_EQ(border_hit_test({3, 40}, narrow, 4, 4, BorderMode::all_sides), HitTest::transparent);
  EXPECT_EQ(border_hit_test({3, 1}, narrow, 4, 4, BorderMode::all_sides), HitTest::transparent);
  // Likewise a client area 6 high: the top and bottom bands overlap, so y 3 names neither.
  const Rect low{0, 0, 100, 6};
  EXPECT_EQ(border_hit_test({50, 3}, low, 4, 4, BorderMode::all_sides), HitTest::transparent);
}

TEST(WindowGeometry, ResizeBandsFollowTheSizingFrameAtEachScale) {
  struct Case {
    std::uint32_t dpi;
    ResizeBands expected;
  };
  // The side band is the invisible frame's width, the top band the sizing frame's height.
  const Case cases[] = {{96, {8, 4, 16}}, {120, {10, 5, 20}}, {144, {12, 6, 24}}, {192, {16, 8, 32}}};
  for (const Case& c : cases) {
    EXPECT_EQ(resize_bands(c.dpi), c.expected) << c.dpi;
    EXPECT_EQ(resize_bands(c.dpi).side, invisible_frame(c.dpi, true).side) << c.dpi;
  }
}

TEST(SystemMetrics, ScaleWithDpi) {
  using os::SystemMetric;
  // The frame metric scales from 4 at 96 DPI: 5 at 120, 6 at 144. A DPI of 0 is treated as 96.
  EXPECT_EQ(os::system_metric_for_dpi(SystemMetric::cx_frame, 96), 4);
  EXPECT_EQ(os::system_metric_for_dpi(SystemMetric::cx_frame, 144), 6);
  EXPECT_EQ(os::system_metric_for_dpi(SystemMetric::cx_frame, 120), 5);
  EXPECT_EQ(os::system_metric_for_dpi(SystemMetric::cx_frame, 0), 4);
}

}  // namespace
}  // namespace qv::shell::window
