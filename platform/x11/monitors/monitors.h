// The monitors of an X screen and where a new window belongs: the primary monitor (RandR 1.5
// monitors with their primary flag; Xinerama heads where RandR has none, the first head counting
// as primary), its part of the work area, and the scale the web engine will draw at.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/x11/connection/connection.h"

namespace qv::x11 {

// Physical pixels, root window coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

struct MonitorArea {
  Box bounds;
  bool primary = false;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

struct Screen {
  Box bounds;          // the primary monitor (the whole screen where none is known)
  Box work_area;       // its part of the work area (_NET_WORKAREA), else `bounds`
  double scale = 1.0;  // the engine's expected scale; the engine's own answer decides later
};

// The monitors as the server reports them, in its order; empty where it reports none.
std::vector<MonitorArea> read_monitors(Connection& c);
// The current desktop's work area (_NET_WORKAREA), where the window manager tells it.
std::optional<Box> read_work_area(Connection& c);
// Xft.dpi of the display's resources, where set.
std::optional<double> read_xft_dpi(Connection& c);

// The primary monitor (the one flagged, else the first; `whole` without monitors) and its part
// of the work area (the monitor itself when the work area misses it).
Screen primary_screen(const std::vector<MonitorArea>& monitors, const std::optional<Box>& work_area, const Box& whole,
                      double scale);

// The device scale the engine takes for its windows on an X display: GDK_SCALE's whole factor
// times Xft.dpi / 96. A first guess for placing the window before the engine runs; the scale the
// engine reports for the window is the one that holds.
double expected_engine_scale(std::optional<double> xft_dpi, std::string_view gdk_scale);

// Where a new window belongs on the display: the primary monitor, its part of the work area, and
// the scale the engine is expected to use (GDK_SCALE from this process's environment, which the
// engine inherits). The whole screen at scale 1 once the display is gone.
Screen read_screen(Connection& c);

// Xft.dpi from the text of RESOURCE_MANAGER.
std::optional<double> xft_dpi_from_resources(std::string_view resources);

}  // namespace qv::x11
