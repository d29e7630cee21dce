// A command's name is written in the permission manifests and in its set's table. This test
// holds the granted keys and the tables of the sets the shell registers to the names written out
// once more, by hand, in config_command_names.h: a name changed in one place alone turns it red.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/assets.h"
#include "config/context.h"
#include "config_command_names.h"
#include "shell/app/application.h"
#include "shell/bridge/router.h"

namespace qv::config {
namespace {

using namespace test;

Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

struct CommandNames : ::testing::Test {
  static void SetUpTestSuite() {
    auto made =
        shell::app::assemble_app(shell::app::prepare_defaults("k", "s"),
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
