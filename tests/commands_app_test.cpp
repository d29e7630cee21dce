/*
 * Tests the app command set built from an AppInfo. Its queries reply with fields of that info or
 * with fixed values, and names outside the set are declined. register_listener and remove_listener
 * keep a list of channel ids per event in the shared AppSet. The fixture's call runs one command
 * through set.handle, returns "<declined>" when it is not taken, and otherwise expects exactly one
 * reply, described as "ok:" or "error:" followed by JSON text.
 */
#include "shell/commands/app.h"

#include <gtest/gtest.h>

#include "commands_support.h"

namespace qv::shell::commands {
namespace {

using nlohmann::json;

struct AppSetTest : ::testing::Test {
  std::shared_ptr<AppSet> app =
      std::make_shared<AppSet>(AppInfo{.name = "Quillvane", .version = "0.4.0", .identifier = "app.quillvane.desktop"});
  const bridge::CommandSet set = app_command_set(app);
  std::shared_ptr<test::RecordingWebView> webview = std::make_shared<test::RecordingWebView>();

  // Every taken call must reply exactly once; describe then gives the outcome and its JSON.
  std::string call(std::string command, bridge::IpcBody body = json::object()) {
    auto sink = std::make_shared<test::CapturedReply>();
    if (!set.handle(test::make_call(webview, command, std::move(body), sink))) return "<declined>";
    EXPECT_EQ(sink->count, 1);
    return test::describe(*sink);
  }
};

TEST_F(AppSetTest, Queries) {
  EXPECT_EQ(call("version"), R"(ok:"0.4.0")");
  EXPECT_EQ(call("name"), R"(ok:"Quillvane")");
  EXPECT_EQ(call("identifier"), R"(ok:"app.quillvane.desktop")");
  // shell_version replies with the kShellVersion constant rather than a field of AppInfo.
  EXPECT_EQ(call("shell_version"), "ok:\"" + std::string(kShellVersion) + "\"");
  // bundle_type is null while AppInfo has no bundle type; the next test sets one.
  EXPECT_EQ(call("bundle_type"), "ok:null");
  EXPECT_EQ(call("supports_multiple_windows"), "ok:true");
  // The queries take no arguments and read none.
  EXPECT_EQ(call("version", bridge::RawBytes{"junk"}), R"(ok:"0.4.0")");
}

TEST(AppSet, BundleTypeWhenPackaged) {
  const bridge::CommandSet set = app_command_set(
      std::make_shared<AppSet>(AppInfo{.name = "n", .version = "1.0.0", .identifier = "i", .bundle_type = "deb"}));
  auto sink = std::make_shared<test::CapturedReply>();
  // A null web view is enough for bundle_type, which never touches the view.
  ASSERT_TRUE(set.handle(test::make_call(nullptr, "bundle_type", json::object(), sink)));
  EXPECT_EQ(test::describe(*sink), R"(ok:"deb")");
}

TEST_F(AppSetTest, ListenersAreRegisteredAndRemovedByChannel) {
  // The handler is a channel reference, "__CHANNEL__:" followed by the id; ids are kept in the
  // order they were registered, 42 then 7.
  EXPECT_EQ(call("register_listener", json{{"event", "back-button"}, {"handler", "__CHANNEL__:42"}}), "ok:null");
  EXPECT_EQ(call("register_listener", json{{"event", "back-button"}, {"handler", "__CHANNEL__:7"}}), "ok:null");
  EXPECT_EQ(app->listeners("back-button"), (std::vector<std::uint32_t>{42, 7}));
  EXPECT_EQ(call("remove_listener", json{{"event", "back-button"}, {"channelId", 42}}), "ok:null");
  EXPECT_EQ(app->listeners("back-button"), (std::vector<std::uint32_t>{7}));
  // Removing an id that is no longer present still replies ok with null.
  EXPECT_EQ(call("remove_listener", json{{"event", "back-button"}, {"channelId", 42}}), "ok:null");
}

TEST_F(AppSetTest, ListenerArgumentErrors) {
  const std::string bad_channel =
      "invalid args `handler` for command `register_listener`: invalid value: string \"__CHANNEL__:x\", expected a "
      "channel reference";
  // A reference whose id is not a number, or a handler that is not a string, fails with an
  // "expected a channel reference" error naming the handler argument.
  EXPECT_EQ(call("register_listener", json{{"event", "e"}, {"handler", "__CHANNEL__:x"}}),
            "error:" + json(bad_channel).dump());
  EXPECT_EQ(call("register_listener", json{{"event", "e"}, {"handler", 5}}),
            "error:" + json("invalid args `handler` for command `register_listener`: invalid value: integer `5`, "
                            "expected a channel reference")
                           .dump());
  // A missing event key gives a "missing required key" error naming the event argument.
  EXPECT_EQ(call("register_listener", json{{"handler", "__CHANNEL__:1"}}),
            "error:" + json("invalid args `event` for command `register_listener`: command register_listener missing "
                            "required key event")
                           .dump());
  // channelId must be a whole u32, so 1.5 is refused as floating point.
  EXPECT_EQ(call("remove_listener", json{{"event", "e"}, {"channelId", 1.5}}),
            "error:" + json("invalid args `channelId` for command `remove_listener`: invalid type: floating point "
                            "`1.5`, expected u32")
                           .dump());
  // None of the failed calls left a listener behind.
  EXPECT_TRUE(app->listeners("e").empty());
}

TEST_F(AppSetTest, CommandsOutsideTheSetAreDeclined) {
  // exit and app_show are not in this set, so handle returns false.
  EXPECT_EQ(call("exit"), "<declined>");
  EXPECT_EQ(call("app_show"), "<declined>");
}

TEST(AppCommandSet, RegistersAsAppWithoutScript) {
  // Even with an empty AppInfo, the set is named app and adds no page script.
  const bridge::CommandSet set = app_command_set(std::make_shared<AppSet>(AppInfo{}));
  EXPECT_EQ(set.name, "app");
  EXPECT_FALSE(set.page_script.has_value());
}

}  // namespace
}  // namespace qv::shell::commands
