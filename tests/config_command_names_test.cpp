// A command's name is written in the permission manifests and in its set's table. This test
// writes every name out once more, by hand, and holds the granted keys and the tables of the
// sets the shell registers to that list: a name changed in one place alone turns it red.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/assets.h"
#include "config/context.h"
#include "shell/app/application.h"
#include "shell/bridge/router.h"

namespace qv::config {
namespace {

using Names = std::vector<std::string>;

// The registered sets in registration order, each with its commands in key order.
const std::vector<std::pair<std::string, Names>> kRegisteredSets = {
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
      "resolve_external_bin"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
      "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging",
      "theme", "title", "toggle_maximize"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"resources", {"close"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"__SHELL_CHANNEL__", {"fetch"}},
};

// Granted, but no set of this name is registered: every call is refused as "plugin tray not found".
const Names kTrayCommands = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
    "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
    "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"};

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
     {"center", "create", "destroy", "hide", "maximize", "request_user_attention", "set_always_on_bottom",
      "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
      "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
      "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
      "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
      "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
      "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
      "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_resize_dragging",
      "unmaximize", "unminimize"}},
};

Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

struct CommandNames : ::testing::Test {
  static void SetUpTestSuite() {
    auto made = shell::app::assemble_app(shell::app::prepare_defaults("k", "s"),
                                         build_context(std::make_unique<shell::assets::AssetTable>(make_asset_table())));
    ASSERT_TRUE(made) << made.error();
    app = new shell::app::App(std::move(*made));  // lives for the process, as in the program
  }

  static const shell::bridge::CommandSetStore& sets() { return app->bridge().command_sets(); }

  // The granted commands by set ("" for the program's own), each set's in key order.
  static std::map<std::string, Names> granted() {
    std::map<std::string, Names> by_set;
    for (const auto& [key, grants] : app->context().permissions.allowed) {
      if (!key.starts_with("plugin:")) {
        by_set[""].push_back(key);
        continue;
      }
      const std::string rest = key.substr(std::string_view("plugin:").size());
      const std::size_t bar = rest.find('|');
      by_set[rest.substr(0, bar)].push_back(rest.substr(bar + 1));
    }
    return by_set;
  }

  static inline shell::app::App* app = nullptr;
};

TEST_F(CommandNames, TheSetsAreRegisteredInOrderWithTheWrittenOutTables) {
  Names order;
  for (const auto& [set, commands] : kRegisteredSets) order.push_back(set);
  EXPECT_EQ(sets().names(), order);
  for (const auto& [set, commands] : kRegisteredSets) {
    EXPECT_EQ(sorted(sets().command_names(set)), commands) << "the table of the set " << set;
  }
}

TEST_F(CommandNames, EveryGrantedKeyOfARegisteredSetHasAHandler) {
  const std::map<std::string, Names> by_set = granted();
  for (const auto& [set, commands] : by_set) {
    if (set.empty() || set == "tray") continue;
    const Names handled = sets().command_names(set);
    for (const std::string& command : commands) {
      EXPECT_NE(std::find(handled.begin(), handled.end(), command), handled.end())
          << "plugin:" << set << "|" << command << " is granted, but the set has no such command";
    }
  }
}

TEST_F(CommandNames, TheGrantedKeysAreTheWrittenOutCommands) {
  std::map<std::string, Names> expected;
  for (const auto& [set, commands] : kRegisteredSets)
    if (set != "__SHELL_CHANNEL__") expected[set] = commands;  // never granted: the rule lets it pass
  expected["tray"] = kTrayCommands;
  expected[""] = kOwnCommands;
  EXPECT_EQ(granted(), expected);
  EXPECT_TRUE(sets().command_names("tray").empty());
}

TEST_F(CommandNames, EveryManifestNamesTheWrittenOutCommands) {
  std::map<std::string, Names> expected;  // by manifest key
  for (const auto& [set, commands] : kRegisteredSets)
    if (set != "__SHELL_CHANNEL__") expected["core:" + set] = commands;
  expected["core:tray"] = kTrayCommands;
  expected["__app-acl__"] = kOwnCommands;
  for (const auto& [set, commands] : kNotGranted) {
    Names& all = expected["core:" + set];
    all.insert(all.end(), commands.begin(), commands.end());
    all = sorted(std::move(all));
  }
  std::map<std::string, Names> named;
  for (const auto& [key, manifest] : app->context().permissions.manifests) {
    if (key == "core") continue;  // gathers the others' groups, names no command
    for (const auto& [id, entry] : manifest.permissions) {
      Names& commands = named[key];
      commands.insert(commands.end(), entry.allow.begin(), entry.allow.end());  // each has a "deny-" twin
    }
    named[key] = sorted(std::move(named[key]));
  }
  EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace qv::config
