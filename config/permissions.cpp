/*
 * Builds the permission manifests and the resolved grant table from static command tables. Each
 * `kSets` row names a command set, the commands in its default group and the commands outside any
 * group. `set_manifest` turns a row into one "allow-" and one "deny-" entry per command, plus the
 * default group. `core_manifest` makes the "core" group out of the sets' default groups.
 * `build_allowed_commands` counts how often each command key is reached by that group and by
 * `kGrantedOnTheirOwn`, then gives the key a Local and a Remote grant for the main window per
 * reach; both builders find rows through `set_of`.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "config/build_step.h"
#include "config/hosts.h"
#include "config/values.h"
#include "platform/url/url_pattern.h"

namespace qv::config {
namespace {

using shell::acl::CommandGrant;
using shell::acl::GrantTable;
using shell::acl::PermissionEntry;
using shell::acl::PermissionGroup;
using shell::acl::PermissionManifest;
using shell::acl::TextMap;
using sv = std::string_view;

// One command set: its manifest key, the name in its command keys ("plugin:<set>|<command>";
// empty for the application's own commands, whose key is the bare name), the commands of its
// default group in group order, then the commands in no group.
struct ManifestRow {
  // The key in the manifest map; `kCoreDefaultGroup` and `kGrantedOnTheirOwn` refer to a row by
  // this text, and `set_of` matches it exactly.
  sv manifest;
  // When empty, `command_key` returns the bare command name instead of a set-qualified key.
  sv set;
  // False only for the application's own row; `set_manifest` then leaves the manifest without a
  // default group.
  bool has_default_group;
  // Commands in snake case, as the command keys use them; only the entry identifiers are converted
  // by `kebab`.
  std::span<const sv> in_default_group;
  // These get "allow-"/"deny-" entries too, but no default group names them, so only
  // `kGrantedOnTheirOwn` can grant one.
  std::span<const sv> in_no_group;
};

// The application's single own command, outside any group; it is granted through
// `kGrantedOnTheirOwn`.
constexpr sv kAppOwn[] = {"apple"};

constexpr sv kAppDefault[] = {"version",         "name",
                              "shell_version",   "identifier",
                              "bundle_type",     "register_listener",
                              "remove_listener", "supports_multiple_windows"};
// Entries are made for these but the core default group does not reach them.
constexpr sv kAppOther[] = {"app_hide",
                            "app_show",
                            "default_window_icon",
                            "exit",
                            "fetch_data_store_identifiers",
                            "fetch_profile_identifiers",
                            "remove_data_store",
                            "remove_profile",
                            "set_app_theme",
                            "set_dock_visibility"};

constexpr sv kEventDefault[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr sv kImageDefault[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr sv kMenuDefault[] = {"new",
                               "append",
                               "prepend",
                               "insert",
                               "remove",
                               "remove_at",
                               "items",
                               "get",
                               "popup",
                               "create_default",
                               "set_as_app_menu",
                               "set_as_window_menu",
                               "text",
                               "set_text",
                               "is_enabled",
                               "set_enabled",
                               "set_accelerator",
                               "set_as_windows_menu_for_nsapp",
                               "set_as_help_menu_for_nsapp",
                               "is_checked",
                               "set_checked",
                               "set_icon"};

constexpr sv kPathDefault[] = {
    "resolve_directory", "resolve_external_bin", "resolve", "normalize", "join", "dirname", "extname",
    "basename",          "is_absolute"};

constexpr sv kResourcesDefault[] = {"close"};

constexpr sv kTrayDefault[] = {"new",
                               "get_by_id",
                               "remove_by_id",
                               "set_icon",
                               "set_menu",
                               "set_tooltip",
                               "set_title",
                               "set_visible",
                               "set_temp_dir_path",
                               "set_icon_templated",
                               "set_native_icon",
                               "set_show_menu_on_left_click",
                               "set_show_menu_on_right_click",
                               "show_menu",
                               "set_icon_as_template",
                               "set_icon_with_as_template"};

constexpr sv kWebviewDefault[] = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};
constexpr sv kWebviewOther[] = {"clear_all_browsing_data",
                                "create_webview",
                                "create_webview_window",
                                "print",
                                "reparent",
                                "set_webview_auto_resize",
                                "set_webview_background_color",
                                "set_webview_focus",
                                "set_webview_position",
                                "set_webview_size",
                                "set_webview_zoom",
                                "webview_close",
                                "webview_hide",
                                "webview_show"};

// "is_maximized" is here and also in `kGrantedOnTheirOwn`, so its key is reached twice.
constexpr sv kWindowDefault[] = {"get_all_windows",    "scale_factor",
                                 "inner_position",     "outer_position",
                                 "inner_size",         "outer_size",
                                 "is_fullscreen",      "is_minimized",
                                 "is_maximized",       "is_focused",
                                 "is_decorated",       "is_resizable",
                                 "is_maximizable",     "is_minimizable",
                                 "is_closable",        "is_visible",
                                 "is_enabled",         "title",
                                 "current_monitor",    "primary_monitor",
                                 "monitor_from_point", "available_monitors",
                                 "cursor_position",    "theme",
                                 "is_always_on_top",   "activity_name",
                                 "scene_identifier",   "internal_toggle_maximize"};
// Of these, only "close", "minimize", "start_dragging" and "toggle_maximize" are granted, through
// `kGrantedOnTheirOwn`.
constexpr sv kWindowOther[] = {"center",
                               "close",
                               "create",
                               "destroy",
                               "hide",
                               "maximize",
                               "minimize",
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
                               "start_dragging",
                               "start_resize_dragging",
                               "toggle_maximize",
                               "unmaximize",
                               "unminimize"};

// '_' sorts before lowercase letters byte by byte, so this key comes before "core" and every
// "core:" key.
constexpr sv kAppAcl = "__app-acl__";
constexpr sv kCore = "core";

// The command sets in manifest key order ("core" itself has no commands).
constexpr ManifestRow kSets[] = {
    {kAppAcl, "", false, {}, kAppOwn},
    {"core:app", "app", true, kAppDefault, kAppOther},
    {"core:event", "event", true, kEventDefault, {}},
    {"core:image", "image", true, kImageDefault, {}},
    {"core:menu", "menu", true, kMenuDefault, {}},
    {"core:path", "path", true, kPathDefault, {}},
    {"core:resources", "resources", true, kResourcesDefault, {}},
    {"core:tray", "tray", true, kTrayDefault, {}},
    {"core:webview", "webview", true, kWebviewDefault, kWebviewOther},
    {"core:window", "window", true, kWindowDefault, kWindowOther},
};

// The "core" default group: the sets' default groups, in this order.
constexpr sv kCoreDefaultGroup[] = {"core:path",  "core:event",     "core:window", "core:webview", "core:app",
                                    "core:image", "core:resources", "core:menu",   "core:tray"};

// What the program is granted besides the "core" default group: single "allow-" entries.
struct Permission {
  // Must equal some row's `manifest`, or `set_of` ends the process.
  sv manifest;
  // The snake-case command name, turned into a key with its row's set name.
  sv command;
};
// Each pair adds one reach to its key, on top of any reach from the core default group.
constexpr Permission kGrantedOnTheirOwn[] = {
    {"core:window", "close"},           {"core:window", "minimize"},     {"core:window", "start_dragging"},
    {"core:window", "toggle_maximize"}, {"core:window", "is_maximized"}, {kAppAcl, "apple"},
};

// Linear search over the ten rows; the returned reference points into the static `kSets`, so
// callers may keep it. An unknown key never returns: `os::fatal` ends the process.
const ManifestRow& set_of(sv manifest) {
  for (const ManifestRow& set : kSets) {
    if (set.manifest == manifest) return set;
  }
  os::fatal("no command set has the manifest key " + std::string(manifest));
}

// The entry rule's name: the command with every "_" written "-".
std::string kebab(sv command) {
  std::string name(command);
  // For example, "emit_to" becomes "emit-to"; names without '_' come back unchanged.
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// For example, "apple" in the application's row stays "apple", while "is_maximized" in the window
// row is built by `set_command_key` from "window" and the command.
std::string command_key(const ManifestRow& set, sv command) {
  return set.set.empty() ? std::string(command) : shell::acl::set_command_key(set.set, command);
}

// Every default group, per set or "core", is named "default"; the second field stays empty.
PermissionGroup default_group(std::vector<std::string> members) {
  return PermissionGroup{"default", "", std::move(members)};
}

PermissionManifest set_manifest(const ManifestRow& set) {
  PermissionManifest manifest;
  // The application's own row is the one row that gets no default group.
  if (set.has_default_group) {
    std::vector<std::string> members;
    members.reserve(set.in_default_group.size());
    // Group order follows the row's list, not the sorted entry order used below.
    for (sv command : set.in_default_group) members.push_back("allow-" + kebab(command));
    manifest.default_group = default_group(std::move(members));
  }
  // Entries in ascending identifier order: every "allow-" entry, then every "deny-" entry.
  std::vector<std::pair<std::string, sv>> names;  // converted name, command
  // Default-group and ungrouped commands get the same entries; only group membership tells them
  // apart.
  for (auto list : {set.in_default_group, set.in_no_group}) {
    for (sv command : list) names.emplace_back(kebab(command), command);
  }
  // Sorting by converted name: a shorter name sorts before a longer one it prefixes, so
  // "set-title" comes before "set-title-bar-style".
  std::sort(names.begin(), names.end());
  for (const auto& [name, command] : names) {
    std::string id = "allow-" + name;
    // Each entry allows exactly one command, named in its snake-case form. `insert_or_assign`
    // means a command listed twice in a row would leave a single entry.
    manifest.permissions.insert_or_assign(id, PermissionEntry{.identifier = id, .allow = {std::string(command)}});
  }
  for (const auto& [name, command] : names) {
    std::string id = "deny-" + name;
    // The matching "deny-" entry names the same one command under `deny` instead of `allow`.
    manifest.permissions.insert_or_assign(id, PermissionEntry{.identifier = id, .deny = {std::string(command)}});
  }
  return manifest;
}

PermissionManifest core_manifest() {
  std::vector<std::string> members;
  members.reserve(std::size(kCoreDefaultGroup));
  // Each member is "<set manifest>:default", for example "core:path:default", in
  // `kCoreDefaultGroup` order.
  for (sv manifest : kCoreDefaultGroup) members.push_back(std::string(manifest) + ":default");
  PermissionManifest core;
  core.default_group = default_group(std::move(members));
  return core;
}

}  // namespace

// Keys go in the order the comment below gives. Each key is inserted once, so `insert_or_assign`
// never replaces here.
TextMap<PermissionManifest> build_manifests() {
  TextMap<PermissionManifest> manifests;
  // Ascending key order: "__app-acl__", "core", then the sets.
  manifests.insert_or_assign(std::string(kSets[0].manifest), set_manifest(kSets[0]));
  manifests.insert_or_assign(std::string(kCore), core_manifest());
  // Skips the row already inserted above.
  for (const ManifestRow& set : std::span(kSets).subspan(1)) {
    manifests.insert_or_assign(std::string(set.manifest), set_manifest(set));
  }
  return manifests;
}

GrantTable build_allowed_commands() {
  // Every key the grant set reaches, with how often it is reached.
  TextMap<std::size_t> reached;
  // Only sets named in `kCoreDefaultGroup` contribute their default groups; the application's row
  // has none and is not listed.
  for (sv manifest : kCoreDefaultGroup) {
    const ManifestRow& set = set_of(manifest);
    // `operator[]` starts a new key at zero, so the first reach gives 1.
    for (sv command : set.in_default_group) ++reached[command_key(set, command)];
  }
  // Example: "is_maximized" gets one reach from the window default group and one here, so `times`
  // is 2 and the key ends up with four grants.
  for (const Permission& p : kGrantedOnTheirOwn) ++reached[command_key(set_of(p.manifest), p.command)];

  const std::string pattern = remote_origin_pattern();
  GrantTable allowed;
  for (const auto& [key, times] : reached) {
    std::vector<CommandGrant> grants;
    // Each reach adds exactly two grants, one Local and one Remote.
    grants.reserve(2 * times);
    for (std::size_t i = 0; i < times; ++i) {
      // Compiled again on every pass because each grant takes its compiled pattern by move. A
      // compile error ends the process through `must`.
      auto local_label = must(shell::acl::glob_compile(kMainWindowLabel));
      grants.push_back(CommandGrant{shell::acl::LocalOrigin{}, {std::move(local_label)}, {}, {}});
      auto remote_origin = must(shell::acl::url_pattern_compile(pattern));
      auto remote_label = must(shell::acl::glob_compile(kMainWindowLabel));
      // The Remote grant restricts the same window label, but to pages whose URL matches the
      // remote origin pattern.
      grants.push_back(CommandGrant{std::move(remote_origin), {std::move(remote_label)}, {}, {}});
    }
    // Keys in `reached` are unique, so each key is inserted exactly once.
    allowed.insert_or_assign(key, std::move(grants));
  }
  return allowed;
}

}  // namespace qv::config
