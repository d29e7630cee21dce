// WindowSpec: the definition of one window, every setting at the shell's default unless the
// configuration gives another value. Sizes and positions are logical pixels.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/url/url.h"

namespace qv::shell {

// The label and title a WindowSpec starts with; two specs left at this label share it, and the
// window commands pick a window by its label.
inline constexpr std::string_view kDefaultWindowLabel = "main";
inline constexpr std::string_view kDefaultWindowTitle = "Application";

// A page of the local page origin, relative to its root ("index.html").
struct AppPath {
  // Compared as plain text by the defaulted equality, so "index.html" and "./index.html" count as
  // different pages.
  std::string path;
  friend bool operator==(const AppPath&, const AppPath&) = default;
};
// Where a window's web view starts: a local page, or an absolute URL.
using WindowUrl = std::variant<AppPath, url::Url>;

// Logical pixels; the geometry code multiplies logical sizes by the display scale, which is 1.5 at
// 144 dpi.
struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// Each channel runs 0 to 255; the default, with alpha 0, is fully transparent black.
struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Keeps a window that would be larger than the work area inside it, less a margin.
struct OverflowPrevention {
  // Logical pixels taken off the work area's width and height before a window is held inside it.
  double margin_width = 0;
  double margin_height = 0;
};

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

// Names are tried in list order; an empty list names no effect, and the optional fields stay unset
// unless the configuration gives them.
struct WindowEffects {
  std::vector<std::string> effects;  // effect names, in order of preference
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Rgba> color;
};

// How the web view answers a page's request for a new window.
struct NewWindowHandling {
  // Defaults to false, so a NewWindowHandling given without this field does not allow the request.
  bool allow = false;
};

using ProfileId = std::array<std::uint8_t, 16>;

// A default-constructed spec is an 800 by 600 window labelled "main" that shows index.html,
// created at start, visible, focused and resizable. The trailing numbers count the fields from 1
// to 66 in order.
struct WindowSpec {
  std::string label{kDefaultWindowLabel};                      // 1
  bool created_at_start = true;                                // 2
  // An AppPath is resolved against the local page origin; a url::Url is used as an absolute
  // address.
  WindowUrl url = AppPath{"index.html"};                       // 3
  std::optional<std::string> user_agent;                       // 4
  bool file_drop = true;                                       // 5
  bool centered = false;                                       // 6
  // Either coordinate may be absent on its own; nothing here ties x and y together or to
  // `centered`.
  std::optional<double> x;                                     // 7
  std::optional<double> y;                                     // 8
  // Logical pixels; on a display scaled by 1.25 this width becomes 1000 physical pixels unless a
  // limit clamps it.
  double width = 800;                                          // 9
  double height = 600;                                         // 10
  // Each of the four limits is optional on its own, so a window may have a minimum width and no
  // maximum at all.
  std::optional<double> min_width;                             // 11
  std::optional<double> min_height;                            // 12
  std::optional<double> max_width;                             // 13
  std::optional<double> max_height;                            // 14
  // Absent means the window is not held inside the work area.
  std::optional<OverflowPrevention> prevent_overflow;          // 15
  bool resizable = true;                                       // 16
  bool maximizable = true;                                     // 17
  bool minimizable = true;                                     // 18
  bool closable = true;                                        // 19
  std::string title{kDefaultWindowTitle};                      // 20
  bool fullscreen = false;                                     // 21
  bool focused = true;                                         // 22
  bool focusable = true;                                       // 23
  bool transparent = false;                                    // 24
  bool maximized = false;                                      // 25
  bool visible = true;                                         // 26
  bool decorations = true;                                     // 27
  bool always_on_bottom = false;                               // 28
  bool always_on_top = false;                                  // 29
  bool visible_on_all_workspaces = false;                      // 30
  bool content_protected = false;                              // 31
  bool skip_taskbar = false;                                   // 32
  std::optional<std::string> window_class_name;                // 33
  bool no_redirection_bitmap = false;                          // 34
  std::optional<Theme> theme;                                  // 35
  TitleBarStyle title_bar_style = TitleBarStyle::visible;      // 36
  std::optional<LogicalPosition> window_controls_position;     // 37
  bool hidden_title = false;                                   // 38
  bool first_click_activation = false;                         // 39
  std::optional<std::string> tabbing_identifier;               // 40
  std::optional<std::string> additional_browser_args;          // 41
  bool shadow = true;                                          // 42
  std::optional<WindowEffects> effects;                        // 43
  bool private_browsing = false;                               // 44
  // The label of another WindowSpec, given as text.
  std::optional<std::string> parent;                           // 45
  std::optional<url::Url> proxy_url;                           // 46
  bool zoom_keys = false;                                      // 47
  bool browser_extensions = false;                             // 48
  bool browser_accelerator_keys = true;                        // 49
  bool secure_local_scheme = false;                            // 50
  // Left unset, the spec makes no choice either way.
  std::optional<bool> devtools;                                // 51
  std::optional<Rgba> background_color;                        // 52
  std::optional<BackgroundThrottling> background_throttling;   // 53
  bool script_disabled = false;                                // 54
  bool link_preview = true;                                    // 55
  bool input_accessory_view_disabled = false;                  // 56
  std::optional<std::filesystem::path> data_directory;         // 57
  // Both identifiers are exactly 16 bytes, fixed by the ProfileId array.
  std::optional<ProfileId> data_store_identifier;              // 58
  std::optional<ProfileId> profile_identifier;                 // 59
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;  // 60
  bool app_bound_navigation_only = false;                      // 61
  std::optional<std::string> activity_name;                    // 62
  std::optional<std::string> created_by_activity_name;         // 63
  std::optional<std::string> requested_by_scene_identifier;    // 64
  bool form_autofill = true;                                   // 65
  std::optional<NewWindowHandling> new_window_handling;        // 66
};

}  // namespace qv::shell
