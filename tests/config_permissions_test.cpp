// The compiled-in permission manifests and the granted command table made from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "config/hosts.h"
#include "config/permissions.h"
#include "config_command_names.h"

namespace qv::config {
namespace {

using shell::acl::CommandGrant;
using shell::acl::GrantTable;
using shell::acl::PermissionManifest;
using shell::acl::RemoteOriginPattern;
using shell::acl::TextMap;

const TextMap<PermissionManifest>& manifests() {
  static const auto built = build_manifests();
  return built;
}

const GrantTable& allowed() {
  static const auto built = build_allowed_commands();
  return built;
}

std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Counts of the written-out command names. The granted commands of each set, by its name in the
// command keys ("(own)" for the program's own commands).
std::map<std::string, std::size_t> granted_per_set() {
  std::map<std::string, std::size_t> counts;
  for (const auto& [set, commands] : test::kRegisteredSets)
    if (set != "__SHELL_CHANNEL__") counts[set] = commands.size();  // never granted: the rule lets it pass
  counts["tray"] = test::kTrayCommands.size();
  counts["(own)"] = test::kOwnCommands.size();
  return counts;
}

std::size_t granted_keys() {
  std::size_t total = 0;
  for (const auto& [set, count] : granted_per_set()) total += count;
  return total;
}

// A set manifest's "allow-" and "deny-" entries: two for each command it names, granted or not.
std::size_t set_entries(const std::string& set) {
  const auto not_granted = test::kNotGranted.find(set);
  return 2 * (granted_per_set().at(set) + (not_granted == test::kNotGranted.end() ? 0 : not_granted->second.size()));
}

// A set's default group: its granted commands but those granted on their own.
std::size_t group_size(const std::string& set) {
  return granted_per_set().at(set) - (set == "window" ? test::kWindowGrantedOutsideItsGroup.size() : 0);
}

std::string kebab(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

TEST(ConfigManifests, ElevenKeysInByteOrder) {
  EXPECT_EQ(keys_of(manifests()),
            (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview", "core:window"}));
}

TEST(ConfigManifests, EntryAndGroupSizes) {
  const struct {
    std::string_view key;
    std::size_t entries;
    std::optional<std::size_t> group;
  } cases[] = {{"__app-acl__", 2 * test::kOwnCommands.size(), std::nullopt},
               {"core", 0, granted_per_set().size() - 1},  // every set's group, none of the program's own
               {"core:app", set_entries("app"), group_size("app")},
               {"core:event", set_entries("event"), group_size("event")},
               {"core:image", set_entries("image"), group_size("image")},
               {"core:menu", set_entries("menu"), group_size("menu")},
               {"core:path", set_entries("path"), group_size("path")},
               {"core:resources", set_entries("resources"), group_size("resources")},
               {"core:tray", set_entries("tray"), group_size("tray")},
               {"core:webview", set_entries("webview"), group_size("webview")},
               {"core:window", set_entries("window"), group_size("window")}};
  std::size_t total = 0, expected_total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const PermissionManifest& m = manifests().at(std::string(c.key));
    EXPECT_EQ(m.permissions.size(), c.entries);
    total += m.permissions.size();
    expected_total += c.entries;
    ASSERT_EQ(m.default_group.has_value(), c.group.has_value());
    if (c.group) {
      EXPECT_EQ(m.default_group->identifier, "default");
      EXPECT_EQ(m.default_group->description, "");
      EXPECT_EQ(m.default_group->permissions.size(), *c.group);
    }
    EXPECT_TRUE(m.groups.empty());
    EXPECT_FALSE(m.global_scope_schema);
  }
  EXPECT_EQ(total, expected_total);
}

TEST(ConfigManifests, EveryEntryFollowsTheEntryRule) {
  for (const auto& [key, m] : manifests()) {
    SCOPED_TRACE(key);
    std::size_t allows = 0, denies = 0;
    std::set<std::string> allowed_commands, denied_commands;
    for (const auto& [id, entry] : m.permissions) {
      SCOPED_TRACE(id);
      EXPECT_EQ(entry.identifier, id);
      EXPECT_FALSE(entry.description || entry.scope_allow || entry.scope_deny || entry.platforms || entry.scope_id);
      ASSERT_EQ(entry.allow.size() + entry.deny.size(), 1u);
      if (id.starts_with("allow-")) {
        ASSERT_EQ(entry.allow.size(), 1u);
        EXPECT_EQ(id, "allow-" + kebab(entry.allow[0]));
        allowed_commands.insert(entry.allow[0]);
        ++allows;
      } else {
        ASSERT_EQ(entry.deny.size(), 1u);
        EXPECT_EQ(id, "deny-" + kebab(entry.deny[0]));
        denied_commands.insert(entry.deny[0]);
        ++denies;
      }
    }
    EXPECT_EQ(allows, denies);
    EXPECT_EQ(allowed_commands, denied_commands);  // every command has both entries
    if (m.default_group && key != "core") {
      for (const std::string& member : m.default_group->permissions) {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(m.permissions.contains(member)) << member;
      }
    }
  }
}

TEST(ConfigManifests, AppManifestHasOnlyApple) {
  const PermissionManifest& app = manifests().at("__app-acl__");
  EXPECT_EQ(keys_of(app.permissions), (std::vector<std::string>{"allow-apple", "deny-apple"}));
  EXPECT_EQ(app.permissions.at("allow-apple").allow, std::vector<std::string>{"apple"});
  EXPECT_TRUE(app.permissions.at("allow-apple").deny.empty());
  EXPECT_EQ(app.permissions.at("deny-apple").deny, std::vector<std::string>{"apple"});
  EXPECT_TRUE(app.permissions.at("deny-apple").allow.empty());
}

TEST(ConfigManifests, CoreGathersTheSetDefaultsInStoredOrder) {
  const PermissionManifest& core = manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_EQ(core.default_group->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (const std::string& member : core.default_group->permissions) {
    const std::string manifest = member.substr(0, member.size() - std::string(":default").size());
    ASSERT_TRUE(manifests().contains(manifest)) << member;
    EXPECT_TRUE(manifests().at(manifest).default_group) << member;
  }
}

TEST(ConfigManifests, GroupMembersKeepTheirStoredOrder) {
  const auto& app = manifests().at("core:app").default_group->permissions;
  EXPECT_EQ(std::vector<std::string>(app.begin(), app.begin() + 3),
            (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version"}));
  const auto& event = manifests().at("core:event").default_group->permissions;
  EXPECT_EQ(event, (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
}

TEST(ConfigManifests, NamesConvertEveryUnderscoreAndPrefixesSortFirst) {
  const auto& tray = manifests().at("core:tray").permissions;
  EXPECT_TRUE(tray.contains("allow-set-show-menu-on-right-click"));
  EXPECT_TRUE(manifests().at("core:menu").permissions.contains("allow-set-as-windows-menu-for-nsapp"));
  const auto ids = keys_of(tray);
  const auto at = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at("allow-set-icon"), at("allow-set-icon-as-template"));
  EXPECT_LT(at("allow-set-icon-as-template"), at("allow-set-icon-templated"));
  const auto events = keys_of(manifests().at("core:event").permissions);
  EXPECT_EQ(events, (std::vector<std::string>{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten",
                                              "deny-emit", "deny-emit-to", "deny-listen", "deny-unlisten"}));
}

// The command key a manifest's command has in the granted table.
std::string command_key(const std::string& manifest, const std::string& command) {
  if (!manifest.starts_with("core:")) return command;
  return "plugin:" + manifest.substr(5) + "|" + command;
}

TEST(ConfigAllowed, EqualsTheResolutionOfTheManifests) {
  // Resolve the granted permissions through the manifests: "core:default" stands for its
  // members, "<manifest>:default" for that manifest's default group, an entry for its commands.
  std::map<std::string, std::size_t> reached;
  std::size_t denied_reached = 0;
  const auto reach_entry = [&](const std::string& manifest, const std::string& id) {
    const auto& entry = manifests().at(manifest).permissions.at(id);
    for (const auto& c : entry.allow) ++reached[command_key(manifest, c)];
    denied_reached += entry.deny.size();
  };
  for (const std::string& member : manifests().at("core").default_group->permissions) {
    const std::string manifest = member.substr(0, member.rfind(':'));
    for (const std::string& id : manifests().at(manifest).default_group->permissions) {
      reach_entry(manifest, id);
    }
  }
  for (const char* id :
       {"allow-close", "allow-minimize", "allow-start-dragging", "allow-toggle-maximize", "allow-is-maximized"}) {
    reach_entry("core:window", id);
  }
  reach_entry("__app-acl__", "allow-apple");

  EXPECT_EQ(denied_reached, 0u);
  ASSERT_EQ(reached.size(), granted_keys());
  ASSERT_EQ(keys_of(allowed()), keys_of(reached));
  for (const auto& [key, times] : reached) {
    SCOPED_TRACE(key);
    const auto& grants = allowed().at(key);
    ASSERT_EQ(grants.size(), 2 * times);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      // Local, Remote, Local, Remote...
      EXPECT_EQ(std::holds_alternative<RemoteOriginPattern>(grants[i].origin), i % 2 == 1);
    }
  }
  EXPECT_EQ(reached.at(test::kGrantedTwice), 2u);
}

TEST(ConfigAllowed, KeysBySet) {
  std::map<std::string, std::size_t> per_set;
  for (const auto& [key, grants] : allowed()) {
    per_set[key.starts_with("plugin:") ? key.substr(7, key.find('|') - 7) : "(own)"]++;
  }
  EXPECT_EQ(per_set, granted_per_set());
  EXPECT_TRUE(allowed().contains("apple"));
  EXPECT_TRUE(allowed().contains("plugin:app|shell_version"));
  EXPECT_FALSE(allowed().contains("plugin:window|maximize"));
}

TEST(ConfigAllowed, EveryGrantOwnsItsCompiledPatterns) {
  std::size_t labels = 0;
  std::set<const url::UrlPattern*> url_patterns;
  std::size_t remote = 0;
  for (const auto& [key, grants] : allowed()) {
    for (const CommandGrant& g : grants) {
      ASSERT_EQ(g.windows.size(), 1u);
      EXPECT_EQ(g.windows[0].source, "main");
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope);
      ++labels;
      if (const auto* r = std::get_if<RemoteOriginPattern>(&g.origin)) {
        EXPECT_EQ(r->source, "https://app.quillvane.example/*");
        url_patterns.insert(r->compiled.get());
        ++remote;
      }
    }
  }
  const std::size_t grants_per_origin = granted_keys() + 1;  // one key is granted twice
  EXPECT_EQ(labels, 2 * grants_per_origin);
  EXPECT_EQ(remote, grants_per_origin);
  EXPECT_EQ(url_patterns.size(), grants_per_origin);
}

TEST(ConfigHosts, OnePlaceForEveryHost) {
  EXPECT_EQ(entry_page_url(kRemoteHost), "https://app.quillvane.example/beta/?desktop=1");
  EXPECT_EQ(entry_page_url(kSecondRemoteHost), "https://www.quillvane.example/beta/?desktop=1");
  EXPECT_EQ(remote_origin_pattern(), "https://app.quillvane.example/*");
}

}  // namespace
}  // namespace qv::config
