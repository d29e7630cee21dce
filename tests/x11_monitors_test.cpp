// Where a new window belongs on an X screen: the primary monitor's part of the work area, and the
// scale the engine is expected to draw at.
#include <gtest/gtest.h>

#include "platform/x11/monitors/monitors.h"

namespace {

using qv::x11::Box;
using qv::x11::MonitorArea;

// primary_screen takes the flagged monitor, or the first one listed when none is flagged,
// intersects the work area with it, and passes the scale through unchanged.
TEST(PrimaryScreen, TheFlaggedMonitorsPartOfTheWorkArea) {
  const Box whole{0, 0, 3840, 1080};
  const std::vector<MonitorArea> left_primary{{{0, 0, 1920, 1080}, true}, {{1920, 0, 1920, 1080}, false}};
  const std::vector<MonitorArea> right_primary{{{0, 0, 1920, 1080}, false}, {{1920, 0, 1920, 1080}, true}};
  const std::vector<MonitorArea> unflagged{{{1920, 0, 1920, 1080}, false}, {{0, 0, 1920, 1080}, false}};
  struct Case {
    const char* name;
    std::vector<MonitorArea> monitors;
    std::optional<Box> work_area;
    Box bounds, work;
  } cases[] = {
      {"primary on the left, a panel along the whole bottom",
       left_primary,
       Box{0, 0, 3840, 1040},
       {0, 0, 1920, 1080},
       {0, 0, 1920, 1040}},
      {"primary on the right", right_primary, Box{0, 0, 3840, 1040}, {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}},
      {"no primary flagged: the first", unflagged, std::nullopt, {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
      {"no monitors: the whole screen", {}, Box{0, 30, 3840, 1050}, whole, {0, 30, 3840, 1050}},
      {"a work area that misses the monitor is not used",
       right_primary,
       Box{0, 0, 1000, 1000},
       {1920, 0, 1920, 1080},
       {1920, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    const qv::x11::Screen s = qv::x11::primary_screen(c.monitors, c.work_area, whole, 1.5);
    EXPECT_EQ(s.bounds, c.bounds) << c.name;
    EXPECT_EQ(s.work_area, c.work) << c.name;
    EXPECT_EQ(s.scale, 1.5) << c.name;
  }
}

// The Xft DPI over 96 times an integer GDK_SCALE: 144 DPI with scale 2 gives 1.5 × 2 = 3.0. A
// missing DPI counts as 96, and a scale that is not a positive integer counts as 1.
TEST(ExpectedEngineScale, GdkScaleTimesXftDpi) {
  struct Case {
    std::optional<double> dpi;
    const char* gdk_scale;
    double scale;
  } cases[] = {
      {std::nullopt, "", 1.0}, {144.0, "", 1.5}, {120.0, "", 1.25}, {std::nullopt, "2", 2.0},
      {144.0, "2", 3.0},       {96.0, "x", 1.0}, {96.0, "0", 1.0},  {96.0, "2.5", 1.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qv::x11::expected_engine_scale(c.dpi, c.gdk_scale), c.scale) << c.gdk_scale << " " << c.dpi.value_or(0);
}

// The value after the Xft.dpi: key, separated by a tab or a space; text that is not a number, or
// the value 9000, gives no DPI.
TEST(XftDpi, ReadFromTheResourcesText) {
  EXPECT_EQ(qv::x11::xft_dpi_from_resources("Xft.antialias:\t1\nXft.dpi:\t144\n"), 144.0);
  EXPECT_EQ(qv::x11::xft_dpi_from_resources("Xft.dpi: 120"), 120.0);
  EXPECT_EQ(qv::x11::xft_dpi_from_resources("Xft.dpi:\tlots\n"), std::nullopt);
  EXPECT_EQ(qv::x11::xft_dpi_from_resources("Xft.dpi:\t9000\n"), std::nullopt);
}

}  // namespace
