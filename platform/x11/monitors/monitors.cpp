/*
 * Works out where a new window belongs on an X display and at what scale. It takes monitors from
 * RandR 1.5, falling back to Xinerama heads. The work area comes from _NET_WORKAREA for the
 * current desktop, and the DPI from Xft.dpi in RESOURCE_MANAGER. primary_screen picks the flagged
 * monitor and clips the work area to it. read_screen ties these readings together.
 */
#include "platform/x11/monitors/monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace qv::x11 {

std::vector<MonitorArea> read_monitors(Connection& c) {
  std::vector<MonitorArea> out;
  if (c.lost()) return out;
  ::Display* d = c.display();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // RandR monitor objects exist only from protocol 1.5 on, so older servers go straight to the
  // Xinerama fallback.
  if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(d, c.root(), True, &count)) {
      for (int i = 0; i < count; ++i)
        out.push_back(
            {{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height}, monitors[i].primary != 0});
      XRRFreeMonitors(monitors);
    }
  }
  // Xinerama is asked only when RandR gave no monitors, so the two lists are never mixed.
  if (!out.empty()) return out;
  int heads = 0;
  if (XineramaIsActive(d)) {
    if (XineramaScreenInfo* screens = XineramaQueryScreens(d, &heads)) {
      // Xinerama knows no primary: the first head is the one desktops treat as primary.
      for (int i = 0; i < heads; ++i)
        out.push_back({{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height}, i == 0});
      XFree(screens);
    }
  }
  return out;
}

std::optional<Box> read_work_area(Connection& c) {
  auto areas = c.read_longs(c.root(), c.atom("_NET_WORKAREA"), XA_CARDINAL);
  auto current = c.read_longs(c.root(), c.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 1);
  // Without _NET_CURRENT_DESKTOP, desktop 0 is assumed.
  const std::size_t desktop = current && !current->empty() ? (*current)[0] : 0;
  // _NET_WORKAREA holds four values per desktop: desktop 2 needs at least 12 values and is read
  // from index 8.
  if (!areas || areas->size() < (desktop + 1) * 4) return std::nullopt;
  const unsigned long* a = areas->data() + desktop * 4;
  Box work{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
  if (work.width <= 0 || work.height <= 0) return std::nullopt;
  return work;
}

std::optional<double> xft_dpi_from_resources(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("Xft.dpi:")) continue;
    // Drops the eight characters of "Xft.dpi:".
    line.remove_prefix(8);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    // from_chars stops at the first non-numeric character, so "96 extra" yields 96. A value
    // outside 48 to 960 is skipped and later lines are still searched.
    if (ec == std::errc() && dpi >= 48 && dpi <= 960) return dpi;
  }
  return std::nullopt;
}

std::optional<double> read_xft_dpi(Connection& c) {
  if (c.lost()) return std::nullopt;
  // The resources as the server holds them now, not as Xlib read them when it connected.
  auto text = c.read_bytes(c.root(), XA_RESOURCE_MANAGER);
  return text ? xft_dpi_from_resources(*text) : std::nullopt;
}

Screen primary_screen(const std::vector<MonitorArea>& monitors, const std::optional<Box>& work_area, const Box& whole,
                      double scale) {
  Screen s;
  s.scale = scale;
  s.bounds = whole;
  if (!monitors.empty()) {
    auto primary = std::ranges::find_if(monitors, [](const MonitorArea& m) { return m.primary; });
    s.bounds = (primary != monitors.end() ? *primary : monitors.front()).bounds;
  }
  s.work_area = s.bounds;
  if (work_area) {
    // Clips the work area to the primary monitor. For a monitor at 0,0 of 1920x1080 and a work
    // area at 0,30 of 3840x1050, the result is 0,30 at 1920x1050. Without overlap, the monitor's
    // own bounds stay.
    const int left = std::max(s.bounds.x, work_area->x), top = std::max(s.bounds.y, work_area->y);
    const int right = std::min(s.bounds.x + s.bounds.width, work_area->x + work_area->width);
    const int bottom = std::min(s.bounds.y + s.bounds.height, work_area->y + work_area->height);
    if (right > left && bottom > top) s.work_area = {left, top, right - left, bottom - top};
  }
  return s;
}

double expected_engine_scale(std::optional<double> xft_dpi, std::string_view gdk_scale) {
  int whole = 1;
  if (!gdk_scale.empty()) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(gdk_scale.data(), gdk_scale.data() + gdk_scale.size(), v);
    // Only a whole string naming an integer from 1 to 16 counts: "2" gives 2, while "1.5" fails
    // the end check and leaves 1.
    if (ec == std::errc() && ptr == gdk_scale.data() + gdk_scale.size() && v >= 1 && v <= 16) whole = v;
  }
  // With Xft.dpi 144 and GDK_SCALE "2", the scale is 2 × 1.5 = 3.
  return whole * (xft_dpi ? *xft_dpi / 96.0 : 1.0);
}

Screen read_screen(Connection& c) {
  ::Display* d = c.display();
  const Box whole{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  // Once the display is no longer alive, nothing is asked of the server, and the whole screen is
  // returned at scale 1.
  if (!c.alive()) return primary_screen({}, std::nullopt, whole, 1.0);
  // The engine runs in this process's environment, and reads GDK_SCALE from it.
  const char* gdk_scale = std::getenv("GDK_SCALE");
  return primary_screen(read_monitors(c), read_work_area(c), whole,
                        expected_engine_scale(read_xft_dpi(c), gdk_scale ? gdk_scale : ""));
}

}  // namespace qv::x11
