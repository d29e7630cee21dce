// The router over both transports: refusals, command sets, the channel set, one reply per call.
#include <gtest/gtest.h>

#include "bridge_fake.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/http_transport.h"
#include "shell/bridge/message_transport.h"
#include "shell/bridge/reply_scripts.h"

namespace qv::shell::bridge {
namespace {

using namespace testing;
using nlohmann::json;

// Wires one bridge whose router takes only echo and records every command name that reaches it,
// plus two command sets: echo, with a say command, and the channel set. over_http and over_message
// each send one call and expect exactly one reply.
struct RouterFixture : ::testing::Test {
  std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>();
  std::vector<std::string> router_saw;
  // Returning false means the router declined the call; the apple refusal case shows that this
  // turns into a "not found" error reply.
  std::shared_ptr<Bridge> bridge = make_bridge([this](CommandCall call) {
    router_saw.push_back(call.command);
    if (call.command != "echo") return false;
    // The reply handle is moved into shell_send_reply; a second send through the same handle is
    // fatal, as ReplyHandle.SecondReplyIsFatal checks.
    shell_send_reply(std::move(call.reply), JsonText{"\"echoed\""});
    return true;
  });
  Responses responses;

  void SetUp() override {
    bridge->register_command_set(
        {"echo",
         {{"say", [](CommandCall call) { shell_send_reply(std::move(call.reply), JsonText{"\"said\""}); }}},
         std::nullopt});
    // The channel set reads the bridge's own channel store, so data put in with channels()->store
    // is what fetch hands out.
    bridge->register_command_set(channel_command_set(bridge->channels()));
  }

  // Transport A: the reply's Shell-Response and body.
  std::pair<std::string, std::string> over_http(std::string command, std::string origin = std::string(kRemotePage),
                                                HeaderMap extra = {}) {
    // The key, callback and error headers are fixed; only the command path, the origin and any
    // extra headers change between calls.
    HttpRequest request{
        "POST",
        "http://ipc.localhost/" + command,
        {{"Shell-Invoke-Key", std::string(kKey)}, {"Origin", origin}, {"Shell-Callback", "1"}, {"Shell-Error", "2"}},
        ""};
    // Extra headers are appended after the fixed ones, such as the Shell-Channel-Id header a fetch
    // needs.
    for (auto& [n, v] : extra.entries()) request.headers.append(n, v);
    // Counting before and after proves this call produced exactly one response, neither none nor
    // two.
    std::size_t before = responses.size();
    serve_ipc_request(*bridge, view, request, responses.deferral());
    EXPECT_EQ(responses.size(), before + 1);
    const HttpResponse& r = responses.list.back();
    // Shell-Response carries ok or error; a missing header comes back as empty text.
    return {std::string(r.headers.find("Shell-Response").value_or("")), r.body};
  }

  // Transport B: the one script evaluated.
  std::string over_message(std::string command, std::string origin = std::string(kRemotePage)) {
    // Every message this helper sends carries the right key and sets customProtocolIpcBlocked in
    // its options.
    json message{{"cmd", command},
                 {"callback", 1},
                 {"error", 2},
                 {"payload", json::object()},
                 {"options", {{"customProtocolIpcBlocked", true}}},
                 {"__SHELL_INVOKE_KEY__", kKey}};
    std::size_t before = view->scripts().size();
    handle_posted_message(*bridge, view, message.dump(), origin);
    auto scripts = view->scripts();
    EXPECT_EQ(scripts.size(), before + 1);
    return scripts.back();
  }
};

TEST_F(RouterFixture, RefusalsTravelAsErrorRepliesOnBothTransports) {
  struct Case {
    std::string command, origin, refusal;
  };
  // Each case is refused at a different point: the origin's grants, the command table, the router,
  // a missing set, the set itself, or a plugin name without exactly one command part. Every one
  // must reach the page as an error reply with the same text on both transports.
  std::vector<Case> cases = {
      {"echo", "http://app.quillvane.example", "Command echo not allowed by ACL"},
      {"echo", "https://www.quillvane.example", "Command echo not allowed by ACL"},
      {"unlisted", std::string(kRemotePage), "Command unlisted not allowed by ACL"},
      {"apple", std::string(kLocalPage), "Command apple not found"},  // the router declines
      {"plugin:tray|new", std::string(kRemotePage), "plugin tray not found"},
      {"plugin:echo|nope", std::string(kRemotePage), "Command nope not found"},
      {"plugin:echo", std::string(kRemotePage), "Command plugin:echo not allowed by ACL"},
      {"plugin:echo|say|more", std::string(kRemotePage), "Command plugin:echo|say|more not allowed by ACL"},
  };
  for (const auto& c : cases) {
    auto [marker, body] = over_http(c.command, c.origin);
    EXPECT_EQ(marker, "error") << c.command;
    EXPECT_EQ(body, json(c.refusal).dump()) << c.command;
    // On the message transport the refusal comes back as the callback script for error id 2, with
    // the refusal as its JSON argument.
    EXPECT_EQ(over_message(c.command, c.origin), format_callback_script(2, json(c.refusal).dump())) << c.command;
  }
}

TEST_F(RouterFixture, TakenCallsAreAnsweredByTheirHandler) {
  EXPECT_EQ(over_http("echo"), std::make_pair(std::string("ok"), std::string("\"echoed\"")));
  // The command may arrive percent-encoded in the path: %3A and %7C decode to ':' and '|', which
  // names command say of set echo.
  EXPECT_EQ(over_http("plugin%3Aecho%7Csay", std::string(kLocalPage)),
            std::make_pair(std::string("ok"), std::string("\"said\"")));
  // The message transport answers through runCallback with callback id 1 and the handler's JSON
  // text.
  EXPECT_EQ(over_message("echo"), "window.__SHELL_INTERNALS__.runCallback(1, \"echoed\")");
  // Only application commands reach the router, with their full name.
  EXPECT_EQ(router_saw, (std::vector<std::string>{"echo", "echo"}));
}

// Channel data is fetched by the id in the Shell-Channel-Id header. It comes back as raw bytes
// with an octet-stream type, and it is gone after the first fetch.
TEST_F(RouterFixture, ChannelFetchHandsOutQueuedDataOnceFromAnyOrigin) {
  std::string big(5000, 'b');
  std::uint32_t id = bridge->channels()->store(big);
  // The id is sent with a leading '+' and is still read as the id, while '-1', 'x' and an empty
  // value are refused below.
  HeaderMap header{{"Shell-Channel-Id", "+" + std::to_string(id)}};
  // Never refused by the permission rule, not even for a foreign origin.
  auto fetched = over_http("plugin%3A__SHELL_CHANNEL__%7Cfetch", "https://elsewhere.example", header);
  EXPECT_EQ(fetched.first, "ok");
  EXPECT_EQ(fetched.second, big);
  EXPECT_EQ(responses.list.back().headers.find("content-type"), "application/octet-stream");
  // A second fetch of the same id finds nothing, because the store hands its data out only once.
  EXPECT_EQ(over_http("plugin%3A__SHELL_CHANNEL__%7Cfetch", std::string(kRemotePage), header).second,
            "\"data not found\"");
  for (std::string bad : {"", "x", "-1"}) {
    EXPECT_EQ(
        over_http("plugin%3A__SHELL_CHANNEL__%7Cfetch", std::string(kRemotePage), {{"Shell-Channel-Id", bad}}).second,
        "\"missing channel id header\"");
  }
  // Leaving the header out gives the same refusal as a malformed value.
  EXPECT_EQ(over_http("plugin%3A__SHELL_CHANNEL__%7Cfetch").second, "\"missing channel id header\"");
}

TEST_F(RouterFixture, WrongKeyOnTheMessageTransportGetsNothing) {
  // The presented key holds a newline, so the stderr line must show it escaped.
  json message{
      {"cmd", "echo"}, {"callback", 1}, {"error", 2}, {"payload", nullptr}, {"__SHELL_INVOKE_KEY__", "nope\nline"}};
  ::testing::internal::CaptureStderr();
  handle_posted_message(*bridge, view, message.dump(), kRemotePage);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(view->scripts().empty());
  EXPECT_TRUE(router_saw.empty());
  // The expected key is never printed. The presented one shows its newline as \x0a, and its length
  // counts that raw newline as one byte: 4 + 1 + 4 = 9.
  EXPECT_EQ(err, "__SHELL_INVOKE_KEY__ expected <hidden> but received nope\\x0aline (9 bytes)\n");
}

TEST(WrongKeyLine, NeverShowsTheKeyAndBoundsThePresentedValue) {
  const std::string key = "0123456789abcdefghij";
  struct Case {
    std::string presented;
    std::string shown;
  };
  // Traced: a million x's show only their first 32 followed by '...'; 31 y's plus byte 0x01 show
  // the control byte escaped; any value containing the key anywhere shows only <hidden> with its
  // full length, e.g. 7 + 20 + 7 = 34 bytes.
  const Case cases[] = {
      {"", " (0 bytes)"},
      {std::string(1'000'000, 'x'), std::string(32, 'x') + "... (1000000 bytes)"},
      {std::string(31, 'y') + "\x01", std::string(31, 'y') + "\\x01 (32 bytes)"},
      {key, "<hidden> (20 bytes)"},
      {"prefix " + key + " suffix", "<hidden> (34 bytes)"},
      {std::string(100, 'z') + key, "<hidden> (120 bytes)"},
  };
  for (const auto& c : cases) {
    const std::string line = wrong_key_line(c.presented, key);
    EXPECT_EQ(line, "__SHELL_INVOKE_KEY__ expected <hidden> but received " + c.shown + "\n");
    // Whatever was presented, the key text must appear nowhere in the line.
    EXPECT_EQ(line.find(key), std::string::npos);
  }
}

// The key is checked before the permission rule: a caller without the key learns nothing, not
// even that its command would be refused.
TEST_F(RouterFixture, WrongKeyGetsSilenceEvenWhereTheCallWouldBeRefused) {
  struct Case {
    std::string command, origin;
  };
  // With the right key each of these calls would be refused for a different reason; with a wrong
  // key no reply may reveal any of them.
  const std::vector<Case> cases = {
      {"unlisted", std::string(kRemotePage)},          // not in the table
      {"echo", "https://www.quillvane.example"},       // an origin without grants
      {"plugin:tray|new", std::string(kRemotePage)},   // no such set
      {"plugin:echo|nope", std::string(kRemotePage)},  // the set declines
      {"apple", std::string(kLocalPage)},              // the router declines
  };
  for (const auto& c : cases) {
    HttpRequest request{
        "POST",
        "http://ipc.localhost/" + c.command,
        {{"Shell-Invoke-Key", "wrong"}, {"Origin", c.origin}, {"Shell-Callback", "1"}, {"Shell-Error", "2"}},
        ""};
    json message{{"cmd", c.command},
                 {"callback", 1},
                 {"error", 2},
                 {"payload", json::object()},
                 {"__SHELL_INVOKE_KEY__", "wrong"}};
    ::testing::internal::CaptureStderr();
    // Each round sends the same wrong-keyed call over both transports, with stderr captured and
    // thrown away.
    serve_ipc_request(*bridge, view, request, responses.deferral());
    handle_posted_message(*bridge, view, message.dump(), c.origin);
    ::testing::internal::GetCapturedStderr();
    // responses.list keeps every response from every round, and none of them may carry a
    // Shell-Response header.
    for (const HttpResponse& r : responses.list) EXPECT_FALSE(r.headers.find("Shell-Response")) << c.command;
    EXPECT_TRUE(view->scripts().empty()) << c.command;
  }
  EXPECT_TRUE(router_saw.empty());
}

// A router may keep the call and return true; the reply goes out only when shell_send_reply is
// later called on the kept handle.
TEST_F(RouterFixture, HandlerThatKeepsTheCallRepliesLaterExactlyOnce) {
  std::optional<CommandCall> kept;
  auto later = make_bridge([&](CommandCall call) {
    kept.emplace(std::move(call));
    return true;
  });
  serve_ipc_request(*later, view,
                    HttpRequest{"POST",
                                "http://ipc.localhost/echo",
                                {{"Shell-Invoke-Key", std::string(kKey)},
                                 {"Origin", std::string(kLocalPage)},
                                 {"Shell-Callback", "5"},
                                 {"Shell-Error", "6"}},
                                ""},
                    responses.deferral());
  EXPECT_EQ(responses.size(), 0u);  // the router released its reference; nothing was sent
  ASSERT_TRUE(kept);
  // The kept call carries the grants matched for its origin, and the local page origin matches
  // exactly one.
  ASSERT_TRUE(kept->grants);
  EXPECT_EQ(kept->grants->size(), 1u);  // the Local grant
  shell_send_reply(std::move(kept->reply), JsonText{"1"});
  EXPECT_EQ(responses.size(), 1u);
}

// The handle has a null view and a Responder that counts calls. The first reply reaches the
// responder; the second aborts with a message containing "sent twice".
TEST(ReplyHandle, SecondReplyIsFatal) {
  int replies = 0;
  ReplyHandle handle{nullptr, "x", std::make_shared<Responder>([&](auto&&...) { ++replies; }), 1, 2};
  shell_send_reply(handle, JsonText{"1"});
  EXPECT_EQ(replies, 1);
  EXPECT_DEATH(shell_send_reply(handle, JsonText{"1"}), "sent twice");
}

}  // namespace
}  // namespace qv::shell::bridge
