// Every command name, written out by hand once more: the independent list that the tests hold
// the permission manifests, the granted keys and the sets' tables to, and from which they count.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::config::test {

using Names = std::vector<std::string>;

// The registered sets in registration order, each with its commands in key order.
const std::vector<std::pair<std::string, Names>> kRegisteredSets = {
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
      "resolve_external_bin"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"resources", {"close"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"__SHELL_CHANNEL__", {"fetch"}},
};

// Granted, but no set of this name is registered: every call is refused as "plugin tray not found".
const Names kTrayCommands = {"get_by_id",
                             "new",
                             "remove_by_id",
                             "set_icon",
                             "set_icon_as_template",
                             "set_icon_templated",
                             "set_icon_with_as_template",
                             "set_menu",
                             "set_native_icon",
                             "set_show_menu_on_left_click",
                             "set_show_menu_on_right_click",
                             "set_temp_dir_path",
                             "set_title",
                             "set_tooltip",
                             "set_visible",
                             "show_menu"};

// The program's own commands, taken by its router rather than by a set.
const Names kOwnCommands = {"apple"};

// Commands the manifests know but the program is not granted: every call is refused by the
// permission rule, so no set has them.
const std::map<std::string, Names> kNotGranted = {
    {"app",
     {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "fetch_profile_identifiers", "remove_data_store", "remove_profile", "set_app_theme", "set_dock_visibility"}},
    {"webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
    {"window",
     {"center",
      "create",
      "destroy",
      "hide",
      "maximize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_fullscreen_on_monitor",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_resize_dragging",
      "unmaximize",
      "unminimize"}},
};

// The window commands granted by an "allow-" entry of their own rather than through the window
// set's default group.
const Names kWindowGrantedOutsideItsGroup = {"close", "minimize", "start_dragging", "toggle_maximize"};

// The one command granted both ways (through the window set's default group and on its own).
inline constexpr const char* kGrantedTwice = "plugin:window|is_maximized";

}  // namespace qv::config::test
