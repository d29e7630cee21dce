// Transport B: the posted-message object, the console error, reply scripts and channels.
#include <gtest/gtest.h>

#include "bridge_fake.h"
#include "platform/text/json_scan.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/json_reader.h"
#include "shell/bridge/message_transport.h"
#include "shell/bridge/reply_scripts.h"

namespace qv::shell::bridge {
namespace {

using namespace testing;
using nlohmann::json;

// A message that parses. Each defect case changes one member of a copy of it.
const json kValid = {{"cmd", "echo"},
                     {"callback", 11},
                     {"error", 12},
                     {"payload", {{"a", 1}}},
                     {"options", json::object()},
                     {"__SHELL_INVOKE_KEY__", kKey}};

// Without headers or customProtocolIpcBlocked, options gives an empty header map and false.
TEST(PostedMessage, ValidMessageParsesWithDefaults) {
  auto m = parse_posted_message(kValid.dump());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->cmd, "echo");
  EXPECT_EQ(m->callback, 11u);
  EXPECT_EQ(m->error, 12u);
  EXPECT_EQ(m->payload, (json{{"a", 1}}));
  EXPECT_FALSE(m->custom_protocol_ipc_blocked);
  EXPECT_TRUE(m->headers.empty());

  // The added "unknown" member is ignored. Headers set as "X-A" are found as "x-a", so lookups do
  // not depend on case.
  json with_options = kValid;
  with_options["options"] = {{"headers", {{"X-A", "1"}, {"Shell-Channel-Id", "7"}}},
                             {"customProtocolIpcBlocked", true}};
  with_options["unknown"] = 1;
  m = parse_posted_message(with_options.dump());
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->custom_protocol_ipc_blocked);
  EXPECT_EQ(m->headers.find("x-a"), "1");
  EXPECT_EQ(m->headers.find("shell-channel-id"), "7");

  // A null options is taken as no options, and a null payload stays null instead of being refused.
  json null_options = kValid;
  null_options["options"] = nullptr;
  null_options["payload"] = nullptr;
  m = parse_posted_message(null_options.dump());
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->payload.is_null());
}

// The reader takes the usual message straight from its text and leaves anything unusual to the
// full JSON reader; both give the same message.
TEST(PostedMessage, UnusualButValidMessagesReadAsTheFullReaderReadsThem) {
  // Each case text ends with this key member, so every case passes the key check and reaches the
  // payload.
  const std::string key = "\"__SHELL_INVOKE_KEY__\":\"" + std::string(kKey) + "\"";
  struct Case {
    std::string text;
    std::string cmd;
    std::uint32_t callback;
    json payload;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const std::vector<Case> cases = {
      // members in any order, escapes in names and values, spaces, unknown members
      {" {\"payload\" : [1,\"\\u00e9\"], \"c\\u006dd\":\"e\\u0063ho\\ud83d\\ude00\",\"callback\":4294967295,\"x\":{\"y\":[]},"
       "\"error\":0," +
           key + "} ",
       "echo\xF0\x9F\x98\x80",
       4294967295u,
       json::array({1, "\xC3\xA9"}),
       {}},
      // a member given twice: the last counts
      {"{\"cmd\":\"a\",\"cmd\":\"b\",\"callback\":1,\"error\":2,\"payload\":null," + key + "}", "b", 1, nullptr, {}},
      // -0 is an integer zero
      {"{\"cmd\":\"a\",\"callback\":-0,\"error\":2,\"payload\":null," + key + "}", "", 0, nullptr, {}},
      // headers come in name order; a name given twice keeps its last value
      {"{\"cmd\":\"a\",\"callback\":1,\"error\":2,\"payload\":{},\"options\":{\"headers\":{\"X-B\":\"2\",\"X-A\":\"1\","
       "\"X-B\":\"3\"},\"other\":1}," +
           key + "}",
       "a",
       1,
       json::object(),
       {{"X-A", "1"}, {"X-B", "3"}}},
      // null options and null headers count as none
      {"{\"cmd\":\"a\",\"callback\":1,\"error\":2,\"payload\":0,\"options\":{\"headers\":null}," + key + "}",
       "a",
       1,
       0,
       {}},
      // a byte order mark before the message
      {"\xEF\xBB\xBF{\"cmd\":\"a\",\"callback\":1,\"error\":2,\"payload\":1.5," + key + "}", "a", 1, 1.5, {}},
  };
  for (const auto& c : cases) {
    auto m = parse_posted_message(c.text);
    // An empty expected cmd marks the case that is refused. Its message must match the full
    // reader's wording exactly.
    if (c.cmd.empty()) {  // a refusal, worded by the full reader
      ASSERT_FALSE(m) << c.text;
      EXPECT_EQ(m.error(), "invalid value: integer `0`, expected u32");
      continue;
    }
    ASSERT_TRUE(m) << c.text << ": " << m.error();
    EXPECT_EQ(m->cmd, c.cmd);
    EXPECT_EQ(m->callback, c.callback);
    EXPECT_EQ(m->payload, c.payload) << c.text;
    EXPECT_EQ(m->invoke_key, kKey);
    std::vector<std::pair<std::string, std::string>> headers;
    // The headers are collected into a vector in the order entries() gives them, so both the order
    // and the collapsing of repeated names are checked.
    for (const auto& [name, value] : m->headers.entries()) headers.emplace_back(name, value);
    EXPECT_EQ(headers, c.headers) << c.text;
  }
}

// Each case makes one change to kValid and names a part of the refusal message that must appear in
// it.
TEST(PostedMessage, DefectsAreRefusedWithAMessageNamingThem) {
  struct Case {
    std::function<void(json&)> change;
    std::string message_part;
  };
  std::vector<Case> cases;
  // Each of these five members is required. options is not in the list, because it may be left
  // out.
  for (const char* member : {"cmd", "callback", "error", "payload", "__SHELL_INVOKE_KEY__"})
    cases.push_back({[member](json& j) { j.erase(member); }, std::string("missing field `") + member + "`"});
  cases.push_back({[](json& j) { j["cmd"] = 5; }, "invalid type: integer `5`, expected a string"});
  // -1 and 2^32 are the nearest integers outside the u32 range.
  cases.push_back({[](json& j) { j["callback"] = -1; }, "expected u32"});
  cases.push_back({[](json& j) { j["callback"] = 4294967296; }, "expected u32"});
  cases.push_back({[](json& j) { j["error"] = 1.5; }, "floating point `1.5`"});
  cases.push_back({[](json& j) { j["options"] = 3; }, "expected struct options"});
  // An invalid header name, a value containing CR LF and a value that is not a string are all
  // refused. The message names the header at fault.
  cases.push_back({[](json& j) { j["options"] = {{"headers", {{"Bad Name", "x"}}}}; }, "\"Bad Name\""});
  cases.push_back({[](json& j) { j["options"] = {{"headers", {{"X-Ok", "a\r\nInjected: 1"}}}}; }, "\"X-Ok\""});
  cases.push_back({[](json& j) { j["options"] = {{"headers", {{"X-Ok", 1}}}}; }, "\"X-Ok\""});
  cases.push_back({[](json& j) { j["options"] = {{"customProtocolIpcBlocked", "yes"}}; }, "expected a boolean"});
  for (const auto& c : cases) {
    json message = kValid;
    c.change(message);
    auto m = parse_posted_message(message.dump());
    ASSERT_FALSE(m) << message.dump();
    EXPECT_NE(m.error().find(c.message_part), std::string::npos) << m.error();
  }
  // Text that is not an object, and truncated text, are refused as well.
  EXPECT_FALSE(parse_posted_message("[1]"));
  EXPECT_FALSE(parse_posted_message("{"));
}

// A message that fails to parse produces exactly one script, a console.error whose text is the
// reader's message as a JSON string, and no command runs.
TEST(PostedMessage, UnparsableMessageGetsTheConsoleErrorAndNothingElse) {
  auto view = std::make_shared<FakeWebView>();
  int routed = 0;
  // The router counts the calls it receives and reports each one as not handled.
  auto bridge = make_bridge([&](CommandCall) { return ++routed, false; });
  json message = kValid;
  message.erase("payload");
  handle_posted_message(*bridge, view, message.dump(), kRemotePage);
  ASSERT_EQ(view->scripts().size(), 1u);
  EXPECT_EQ(view->scripts()[0], "console.error(\"missing field `payload`\")");
  EXPECT_EQ(routed, 0);
}

// A null payload reaches the command as a JSON null body, the caller's headers reach it unchanged,
// and the reply goes to callback 11 from kValid.
TEST(PostedMessage, NullPayloadReachesTheCommandAsNull) {
  auto view = std::make_shared<FakeWebView>();
  std::optional<IpcBody> body;
  HeaderMap headers;
  auto bridge = make_bridge([&](CommandCall call) {
    body = call.body;
    headers = call.headers;
    // The reply text "null" is inserted as is in runCallback, as the last check shows.
    shell_send_reply(std::move(call.reply), JsonText{"null"});
    return true;
  });
  json message = kValid;
  message["payload"] = nullptr;
  message["options"] = {{"headers", {{"X-A", "b"}}}};
  handle_posted_message(*bridge, view, message.dump(), "https://app.quillvane.example/beta/?desktop=1");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, IpcBody(json(nullptr)));
  EXPECT_EQ(headers.find("X-A"), "b");
  EXPECT_EQ(view->scripts(), std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(11, null)"});
}

TEST(CallbackScript, LargeStructuredJsonUsesJsonParseAboveTenKilobytes) {
  // The k member's wrapper {"k":""} takes 8 bytes, so size - 8 'x' characters make the text
  // exactly size bytes long.
  auto object_of = [](std::size_t size) {
    std::string text = "{\"k\":\"" + std::string(size - 8, 'x') + "\"}";
    EXPECT_EQ(text.size(), size);
    return text;
  };
  std::string at_limit = object_of(10240);
  // Exactly 10240 bytes stays inline, and one more byte switches to JSON.parse.
  EXPECT_EQ(format_callback_script(3, at_limit), "window.__SHELL_INTERNALS__.runCallback(3, " + at_limit + ")");
  std::string above = object_of(10241);
  EXPECT_EQ(format_callback_script(3, above), "window.__SHELL_INTERNALS__.runCallback(3, JSON.parse('" + above + "'))");
  std::string long_string = "\"" + std::string(20000, 'y') + "\"";
  // A JSON string stays inline even at 20000 bytes; only structured JSON above the limit is
  // wrapped.
  EXPECT_EQ(format_callback_script(3, long_string), "window.__SHELL_INTERNALS__.runCallback(3, " + long_string + ")");
  // This text is above the limit, so it is wrapped. Inside the single-quoted literal the
  // apostrophe becomes \' and each backslash is doubled, so the two from the JSON escape become
  // four. The callback id 4294967295, the largest u32, is written in decimal.
  std::string quoted = "[\"it's\\\\" + std::string(10240, ' ') + "\"]";
  EXPECT_EQ(format_callback_script(4294967295u, quoted),
            "window.__SHELL_INTERNALS__.runCallback(4294967295, JSON.parse('[\"it\\'s\\\\\\\\" +
                std::string(10240, ' ') + "\"]'))");
}

TEST(ReplyByScript, ChannelOnlyWhenAllowedAndByTheThresholds) {
  // All cases share one queue; each queued id is taken right away, so nothing is carried into the
  // next case.
  ChannelQueue queue;
  struct Case {
    const char* name;
    IpcReply reply;
    std::string command;
    bool blocked;
    std::string want_script;  // empty: the channel fetch script
  };
  std::string small_json = "{\"a\":[1,2]}";
  // Two brackets and two quotes add 4 bytes, so 8187 'z' characters make 8191 bytes and 8188 make
  // 8192.
  std::string json_8191 = "[\"" + std::string(8187, 'z') + "\"]";
  std::string json_8192 = "[\"" + std::string(8188, 'z') + "\"]";
  std::string bytes_1023(1023, '\x01');
  // Error replies go to error id 2 and never to the channel. JSON arrays and objects of 8192 bytes
  // or more, and bytes of 1024 or more, are queued, except when the reply is blocked, the JSON is
  // a scalar, or the command is the channel fetch command.
  std::vector<Case> cases = {
      {"error", error_reply("bad"), "echo", false, "window.__SHELL_INTERNALS__.runCallback(2, \"bad\")"},
      {"blocked JSON object", JsonText{small_json}, "echo", true,
       "window.__SHELL_INTERNALS__.runCallback(1, " + small_json + ")"},
      {"scalar JSON never uses a channel", JsonText{"\"s\""}, "echo", false,
       "window.__SHELL_INTERNALS__.runCallback(1, \"s\")"},
      {"small object through the channel is inline", JsonText{small_json}, "echo", false,
       "window.__SHELL_INTERNALS__.runCallback(1, " + small_json + ")"},
      {"8191 bytes inline", JsonText{json_8191}, "echo", false,
       "window.__SHELL_INTERNALS__.runCallback(1, " + json_8191 + ")"},
      {"8192 bytes queued", JsonText{json_8192}, "echo", false, ""},
      {"blocked bytes as numbers", RawBytes{"\x01\xff"}, "echo", true,
       "window.__SHELL_INTERNALS__.runCallback(1, [1,255])"},
      {"fetch command never uses a channel", RawBytes{"\x02"}, "plugin:__SHELL_CHANNEL__|fetch", false,
       "window.__SHELL_INTERNALS__.runCallback(1, [2])"},
      {"small bytes inline as a buffer", RawBytes{"\x01\x02"}, "echo", false,
       "window.__SHELL_INTERNALS__.runCallback(1, new Uint8Array([1,2]).buffer)"},
      {"1023 bytes inline", RawBytes{bytes_1023}, "echo", false,
       "window.__SHELL_INTERNALS__.runCallback(1, new Uint8Array(" + bytes_as_json_array(bytes_1023) + ").buffer)"},
      {"1024 bytes queued", RawBytes{std::string(1024, 'q')}, "echo", false, ""},
  };
  for (auto& c : cases) {
    FakeWebView view;
    // Callback id 1 and error id 2; every case must give exactly one script.
    reply_by_script(queue, view, c.command, c.reply, 1, 2, c.blocked);
    ASSERT_EQ(view.scripts().size(), 1u) << c.name;
    std::string script = view.scripts()[0];
    if (!c.want_script.empty()) {
      EXPECT_EQ(script, c.want_script) << c.name;
      continue;
    }
    // Queued: the fetch script names a number under which the data waits, once.
    std::string prefix =
        "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { 'Shell-Channel-Id': '";
    ASSERT_TRUE(script.starts_with(prefix)) << script;
    // stoul reads the digits after the prefix and stops at the closing quote.
    std::uint32_t id = std::stoul(script.substr(prefix.size()));
    EXPECT_EQ(script, format_channel_fetch_script(id, 1));
    // The queued data can be taken once, and a second take finds nothing.
    EXPECT_TRUE(queue.take(id)) << c.name;
    EXPECT_FALSE(queue.take(id)) << c.name;
  }
}

// The `fn &&` guard means the script does nothing when the listener function named in window does
// not exist.
TEST(EventScript, HasTheFixedShape) {
  EXPECT_EQ(
      format_event_script("__internal_unstable_listeners_function_id__", "shell://close-requested", "null", "[3,4]"),
      "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
      "fn({event: 'shell://close-requested', payload: null}, [3,4]) })()");
}

}  // namespace
}  // namespace qv::shell::bridge

namespace qv::shell::bridge {
namespace {

// The nesting limit is on the call's arguments, as over HTTP: a payload 512 levels deep is read,
// one level more is the reader's error, whichever reader reads the message (the scanner, also
// with a lone surrogate to repair, or the full reader for a number the scanner leaves to it), and
// the next call is served.
TEST(PostedMessage, NestingIsBoundedOnThePayloadByBothReadersAlike) {
  constexpr std::size_t kMax = text::json_scan::kMaxDepth;
  std::vector<json> reached;
  // Echoes the parsed payload back as the reply, and keeps each body that reaches the command.
  auto bridge = make_bridge([&](CommandCall call) {
    reached.push_back(std::get<json>(call.body));
    shell_send_reply(std::move(call.reply), JsonText{write_json(reached.back())});
    return true;
  });
  // extra goes in ahead of payload, so the reader meets it before it reaches the nesting.
  const auto message = [](std::size_t depth, std::string_view extra = "") {
    return "{\"cmd\":\"echo\",\"callback\":1,\"error\":2,\"__SHELL_INVOKE_KEY__\":\"" + std::string(kKey) + "\"," +
           std::string(extra) + "\"payload\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  const std::string too_deep = "console.error(\"parse error: arrays and objects nested deeper than 512 levels\")";
  for (std::string_view extra : {"", "\"x\":\"\\ud800\",", "\"x\":1e-400,"}) {
    auto view = std::make_shared<FakeWebView>();
    reached.clear();
    // Order: depth kMax is served, kMax + 1 and a million are refused, and depth 1 is served. That
    // gives two bodies and four scripts, where script 0 is the reply to the first call.
    handle_posted_message(*bridge, view, message(kMax, extra), kRemotePage);
    handle_posted_message(*bridge, view, message(kMax + 1, extra), kRemotePage);
    handle_posted_message(*bridge, view, message(1'000'000, extra), kRemotePage);
    handle_posted_message(*bridge, view, message(1, extra), kRemotePage);
    ASSERT_EQ(reached.size(), 2u) << extra;
    EXPECT_EQ(write_json(reached[0]), std::string(kMax, '[') + std::string(kMax, ']'));
    ASSERT_EQ(view->scripts().size(), 4u);
    EXPECT_EQ(view->scripts()[1], too_deep) << extra;
    EXPECT_EQ(view->scripts()[2], too_deep) << extra;
    // The call after the refusals is still answered, with callback 1 and an empty array.
    EXPECT_EQ(view->scripts()[3], "window.__SHELL_INTERNALS__.runCallback(1, [])");
  }
}

// A wrong key is refused before the payload is read, on the scanner's path: the page sees
// nothing, whatever the payload holds, and standard error has the one line.
TEST(PostedMessage, WrongKeyIsRefusedBeforeThePayload) {
  int routed = 0;
  // Counts the calls that get routed; a refused key must leave this at zero.
  auto bridge = make_bridge([&](CommandCall) { return ++routed, false; });
  auto view = std::make_shared<FakeWebView>();
  const std::string message = "{\"cmd\":\"echo\",\"callback\":1,\"error\":2,\"payload\":{\"a\":[1,2,3]},"
                              "\"__SHELL_INVOKE_KEY__\":\"wrong\"}";
  ::testing::internal::CaptureStderr();
  handle_posted_message(*bridge, view, message, kRemotePage);
  // The log line hides the expected key but shows the received value and its length: "wrong" is 5
  // bytes.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "__SHELL_INVOKE_KEY__ expected <hidden> but received wrong (5 bytes)\n");
  EXPECT_TRUE(view->scripts().empty());
  EXPECT_EQ(routed, 0);
}

// An escaped lone surrogate, which JSON.stringify writes for a string holding one, reaches the
// command as U+FFFD wherever it stands.
TEST(PostedMessage, LoneSurrogatesReadAsReplacementCharacters) {
  // Lone surrogates appear in the command name, in a payload member name and inside a payload
  // value.
  const std::string text = "{\"cmd\":\"e\\ud800\",\"callback\":1,\"error\":2,\"payload\":{\"\\udc00\":\"x\\udbffy\"},"
                           "\"options\":{\"headers\":{\"X-A\":\"b\"}},\"__SHELL_INVOKE_KEY__\":\"" +
                           std::string(kKey) + "\"}";
  auto m = parse_posted_message(text);
  ASSERT_TRUE(m) << m.error();
  const std::string R = "\xEF\xBF\xBD";
  EXPECT_EQ(m->cmd, "e" + R);
  EXPECT_EQ(m->payload, json({{R, "x" + R + "y"}}));
  // Headers in the same message are still read normally.
  EXPECT_EQ(m->headers.find("X-A"), "b");
}

}  // namespace
}  // namespace qv::shell::bridge
