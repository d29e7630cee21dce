// Transport A: method check, the parse order with every defect's message, and the reply table.
#include <gtest/gtest.h>

#include <thread>

#include "bridge_fake.h"
#include "platform/text/json_scan.h"
#include "shell/bridge/http_transport.h"
#include "shell/bridge/json_reader.h"

namespace qv::shell::bridge {
namespace {

using namespace testing;
using nlohmann::json;

// What the router saw of the last call it took.
struct Seen {
  std::string command;
  IpcBody body;
  HeaderMap headers;
  std::uint32_t callback = 0, error = 0;
};

// Each test gets a fresh view, a bridge whose router accepts only echo, and a response collector;
// echo records what it saw and replies at once with the JSON string "echoed".
struct HttpFixture : ::testing::Test {
  std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>();
  std::optional<Seen> seen;
  std::shared_ptr<Bridge> bridge = make_bridge([this](CommandCall call) {
    if (call.command != "echo") return false;
    seen = Seen{call.command, call.body, call.headers, call.reply.callback, call.reply.error};
    // The reply is sent on the calling thread, which is the view's owner, so it completes before
    // serve_ipc_request returns.
    shell_send_reply(std::move(call.reply), JsonText{"\"echoed\""});
    return true;
  });
  Responses responses;
  OriginMemo origins;  // one for the fixture's requests, as a web view keeps one for its own

  // A sound request with callback id 1 and error id 2; each test changes one part of it and
  // expects the rest to pass.
  static HttpRequest post(std::string path = "/echo") {
    return HttpRequest{"POST",
                       "http://ipc.localhost" + path,
                       {{"Content-Type", "application/json"},
                        {"Shell-Invoke-Key", std::string(kKey)},
                        {"Origin", std::string(kRemotePage)},
                        {"Shell-Callback", "1"},
                        {"Shell-Error", "2"}},
                       "{}"};
  }

  HttpResponse serve(HttpRequest request) {
    std::size_t before = responses.size();
    serve_ipc_request(*bridge, view, std::move(request), responses.deferral(), nullptr, &origins);
    // serve() is used only where a reply is expected; the wrong-key tests call serve_ipc_request
    // directly because those requests get none.
    EXPECT_EQ(responses.size(), before + 1) << "exactly one response per request";
    return responses.list.back();
  }
};

// Every answer, errors included, carries these two CORS headers.
void expect_cors(const HttpResponse& r) {
  EXPECT_EQ(r.headers.find("access-control-allow-origin"), "*");
  EXPECT_EQ(r.headers.find("access-control-expose-headers"), "Shell-Response");
}

TEST_F(HttpFixture, MethodsOtherThanPostArePreflightOr405) {
  HttpRequest options = post();
  options.method = "OPTIONS";
  HttpResponse preflight = serve(options);
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.headers.find("access-control-allow-headers"), "*");
  EXPECT_EQ(preflight.body, "");
  expect_cors(preflight);

  // Method matching is case-sensitive, so a lowercase post gets 405 like any other method.
  for (std::string method : {"GET", "PUT", "DELETE", "post", "HEAD"}) {
    HttpRequest request = post();
    request.method = method;
    HttpResponse r = serve(request);
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.headers.find("content-type"), "text/plain");
    EXPECT_EQ(r.body, "only POST and OPTIONS are allowed");
    // A 405 is not a call reply, so it has no Shell-Response marker.
    EXPECT_FALSE(r.headers.find("Shell-Response"));
    expect_cors(r);
  }
  EXPECT_FALSE(seen);
}

TEST_F(HttpFixture, GoneWebViewIsAnswered500) {
  std::weak_ptr<WebView> gone;
  // An expired weak_ptr means the view is gone, and a 500 is answered rather than no reply.
  serve_ipc_request(*bridge, gone, post(), responses.deferral());
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses.list[0].status, 500);
  EXPECT_EQ(responses.list[0].body, "failed to acquire webview reference");
  EXPECT_EQ(responses.list[0].headers.find("content-type"), "text/plain");
  expect_cors(responses.list[0]);
}

// An empty message means the body only has to contain "parse error", as for malformed JSON whose
// exact text comes from the reader.
struct DefectCase {
  const char* name;
  std::function<void(HttpRequest&)> change;
  std::string message;
};

void set(HttpRequest& r, std::string name, std::string value) { r.headers.set(std::move(name), std::move(value)); }
// Each header is wrapped in a one-entry HeaderMap so that its find() does the name matching, which
// ignores case; matching headers are left out.
void drop(HttpRequest& r, std::string_view name) {
  HeaderMap kept;
  for (auto& [n, v] : r.headers.entries())
    if (!HeaderMap{{n, v}}.find(name)) kept.append(n, v);
  r.headers = kept;
}

TEST_F(HttpFixture, EveryParseDefectIs500WithItsMessage) {
  std::vector<DefectCase> cases = {
      {"unparsable content type", [](auto& r) { set(r, "content-type", "json"); }, "unknown content type"},
      {"empty subtype", [](auto& r) { set(r, "content-type", "application/ ;x=y"); }, "unknown content type"},
      {"other type", [](auto& r) { set(r, "content-type", "text/plain"); },
       "content type text/plain is not implemented"},
      {"json with a charset", [](auto& r) { set(r, "content-type", "application/json; charset=UTF-8"); },
       "content type application/json;charset=UTF-8 is not implemented"},
      {"missing key", [](auto& r) { drop(r, "Shell-Invoke-Key"); }, "missing Shell-Invoke-Key header"},
      {"key with a control byte", [](auto& r) { set(r, "Shell-Invoke-Key", "ab\x01"); },
       "Shell invoke key header value must be a string"},
      {"key not ASCII", [](auto& r) { set(r, "Shell-Invoke-Key", "caf\xc3\xa9"); },
       "Shell invoke key header value must be a string"},
      {"missing Origin, wrong key too",
       [](auto& r) {
         // The Origin defect is reported even though the key is also wrong, so header defects are
         // checked before the key's value.
         drop(r, "Origin");
         set(r, "Shell-Invoke-Key", "wrong");
       },
       "missing Origin header"},
      {"Origin not text", [](auto& r) { set(r, "Origin", "https://a\x7f"); }, "Origin header value must be a string"},
      {"opaque Origin null", [](auto& r) { set(r, "Origin", "null"); }, "Origin header is not a valid URL"},
      {"relative Origin", [](auto& r) { set(r, "Origin", "/page"); }, "Origin header is not a valid URL"},
      {"missing callback", [](auto& r) { drop(r, "Shell-Callback"); }, "missing Shell-Callback header"},
      {"callback not text", [](auto& r) { set(r, "Shell-Callback", "1\x80"); },
       "Shell callback header value must be a string"},
      {"missing error", [](auto& r) { drop(r, "Shell-Error"); }, "missing Shell-Error header"},
      {"error not text", [](auto& r) { set(r, "Shell-Error", "\x02"); }, "Shell error header value must be a string"},
      {"error negative", [](auto& r) { set(r, "Shell-Error", "-1"); },
       "Shell error header value must be a numeric string"},
      {"bad JSON body", [](auto& r) { r.body = "{\"op\":"; }, ""},
      {"JSON body nested too deep", [](auto& r) { r.body = std::string(100'000, '[') + std::string(100'000, ']'); },
       "parse error: arrays and objects nested deeper than 512 levels"},
      {"unknown content type before missing key",
       [](auto& r) {
         set(r, "content-type", "nonsense");
         // With two defects the earlier check wins, in this order: content type, then the key,
         // Origin, callback and error.
         drop(r, "Shell-Invoke-Key");
       },
       "unknown content type"},
      {"key before Origin",
       [](auto& r) {
         drop(r, "Shell-Invoke-Key");
         drop(r, "Origin");
       },
       "missing Shell-Invoke-Key header"},
      {"callback before error",
       [](auto& r) {
         drop(r, "Shell-Callback");
         drop(r, "Shell-Error");
       },
       "missing Shell-Callback header"},
      {"Origin before callback",
       [](auto& r) {
         drop(r, "Origin");
         drop(r, "Shell-Callback");
       },
       "missing Origin header"},
  };
  // The callback must be a plain decimal u32: a lone sign, doubled signs, blanks, hex, fractions
  // and values past 4294967295 all fail.
  for (const char* bad :
       {"-1", "", "4294967296", "1 2", " 1", "1 ", "+", "++1", "0x10", "1.0", "99999999999999999999"}) {
    cases.push_back({bad, [bad](auto& r) { set(r, "Shell-Callback", bad); },
                     "Shell callback header value must be a numeric string"});
  }
  for (const auto& c : cases) {
    HttpRequest request = post();
    c.change(request);
    HttpResponse r = serve(request);
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_EQ(r.headers.find("content-type"), "text/plain") << c.name;
    expect_cors(r);
    if (c.message.empty()) EXPECT_NE(r.body.find("parse error"), std::string::npos) << c.name << ": " << r.body;
    else EXPECT_EQ(r.body, c.message) << c.name;
  }
  // No defective request reaches the router.
  EXPECT_FALSE(seen);
}

TEST_F(HttpFixture, IdentifiersAcceptPlusSignLeadingZerosAndTheMaximum) {
  struct Case {
    std::string callback, error;
    std::uint32_t want_callback, want_error;
  };
  // A single leading plus and leading zeros are accepted, and 4294967295 is the largest accepted
  // value.
  for (const Case& c :
       std::vector<Case>{{"+42", "7", 42, 7}, {"4294967295", "+0", 4294967295u, 0}, {"007", "0", 7, 0}}) {
    HttpRequest request = post();
    set(request, "Shell-Callback", c.callback);
    set(request, "Shell-Error", c.error);
    seen.reset();
    EXPECT_EQ(serve(request).status, 200) << c.callback;
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->callback, c.want_callback);
    EXPECT_EQ(seen->error, c.want_error);
  }
}

TEST_F(HttpFixture, BodyFollowsTheContentType) {
  struct Case {
    const char* name;
    std::optional<std::string> content_type;
    std::string body;
    IpcBody want;
  };
  // A content type that is absent or holds a non-ASCII byte leaves the body as raw bytes, while
  // "json" alone is a defect. JSON matching ignores case and surrounding blanks, an empty JSON
  // body reads as {}, and a lone surrogate escape is replaced, not refused.
  std::vector<Case> cases = {
      {"no content type: raw bytes whatever they hold", std::nullopt, "{\"op\":\"x\"}", RawBytes{"{\"op\":\"x\"}"}},
      {"content type with a byte outside ASCII: raw bytes", "application/json\xff", "{}", RawBytes{"{}"}},
      {"octet-stream", "application/octet-stream", "1,2,3", RawBytes{"1,2,3"}},
      {"empty JSON body is an empty object", "application/json", "", json::object()},
      {"JSON, type in capitals", "Application/JSON", "[1,null]", json::array({1, nullptr})},
      {"JSON with blanks around", " application/json ", "null", json(nullptr)},
      {"JSON with a lone surrogate", "application/json", R"({"op":"a\ud800"})", json{{"op", "a\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    HttpRequest request = post();
    // post() always sets a content type, so it is dropped first; drop ignores case and so removes
    // Content-Type.
    drop(request, "content-type");
    if (c.content_type) set(request, "content-type", *c.content_type);
    request.body = c.body;
    seen.reset();
    EXPECT_EQ(serve(request).status, 200) << c.name;
    ASSERT_TRUE(seen) << c.name;
    EXPECT_EQ(seen->body, c.want) << c.name;
  }
}

TEST_F(HttpFixture, CommandNameComesFromTheDecodedPath) {
  struct Case {
    std::string path, command;
  };
  // The command is the percent-decoded path after its first slash, without the query. An invalid
  // escape byte comes through as the bytes shown, and an empty path gives an empty command.
  std::vector<Case> cases = {
      {"/echo?x=1", "echo"},
      {"/%65cho", "echo"},
      {"/plugin%3Awindow%7Cclose", "plugin:window|close"},
      {"//echo", "/echo"},
      {"/ech%FFo", "ech\xEF\xBF\xBDo"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ipc_request(post(c.path))->command, c.command) << c.path;
  }
}

TEST_F(HttpFixture, RequestHeadersTravelWhole) {
  HttpRequest request = post();
  request.headers.append("X-Extra", "yes");
  serve(request);
  ASSERT_TRUE(seen);
  // Lookup by a lowercase name finds headers that were sent in another case.
  EXPECT_EQ(seen->headers.find("x-extra"), "yes");
  EXPECT_EQ(seen->headers.find("shell-callback"), "1");
  // The five headers from post() plus X-Extra all arrive, so none are stripped, the transport's
  // own included.
  EXPECT_EQ(seen->headers.size(), 6u);
}

TEST_F(HttpFixture, EachCallIsJudgedByItsOwnOrigin) {
  // One web view's requests from origins in turn: each is read and judged as its own, whatever
  // came before it.
  struct Case {
    std::string origin;
    int status;
    std::string body;
  };
  // Refused calls still answer 200, with the ACL error as the body; only unparsable Origins get a
  // 500.
  const std::string allowed = "\"echoed\"", refused = "\"Command echo not allowed by ACL\"";
  // In these cases only the exact remote origin and the local origin are allowed; another host,
  // the http scheme or a non-default port is refused, and no result carries over between requests.
  const std::vector<Case> cases = {
      {std::string(kRemotePage), 200, allowed},
      {"https://www.quillvane.example", 200, refused},
      {std::string(kRemotePage), 200, allowed},
      {std::string(kRemotePage), 200, allowed},
      {"http://app.quillvane.example", 200, refused},
      {"null", 500, "Origin header is not a valid URL"},
      {std::string(kLocalPage), 200, allowed},
      {"https://app.quillvane.example:8443", 200, refused},
      {"/page", 500, "Origin header is not a valid URL"},
      {std::string(kRemotePage), 200, allowed},
      {"null", 500, "Origin header is not a valid URL"},
  };
  for (const auto& c : cases) {
    HttpRequest request = post();
    request.headers.set("Origin", c.origin);
    seen.reset();
    HttpResponse r = serve(request);
    EXPECT_EQ(r.status, c.status) << c.origin;
    EXPECT_EQ(r.body, c.body) << c.origin;
    // The router runs only for allowed calls.
    EXPECT_EQ(seen.has_value(), c.body == allowed) << c.origin;
  }
}

TEST(HttpReplies, EveryKindOfReplyHasItsStatusHeadersAndBody) {
  struct Case {
    IpcReply reply;
    std::string marker, content_type, body;
  };
  // JSON and raw replies are marked ok with their own content type; errors are marked error and
  // sent as JSON, a text error as a JSON string.
  std::vector<Case> cases = {
      {JsonText{"{\"a\":1}"}, "ok", "application/json", "{\"a\":1}"},
      {RawBytes{std::string("\0\xff", 2)}, "ok", "application/octet-stream", std::string("\0\xff", 2)},
      {error_reply("Apple Calendar is only available in the Mac app."), "error", "application/json",
       "\"Apple Calendar is only available in the Mac app.\""},
      {ErrorValue{json{{"code", 3}, {"list", {1, 2}}}}, "error", "application/json", "{\"code\":3,\"list\":[1,2]}"},
  };
  for (auto& c : cases) {
    HttpResponse r = send_ipc_reply(c.reply);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.find("Shell-Response"), c.marker);
    EXPECT_EQ(r.headers.find("content-type"), c.content_type);
    EXPECT_EQ(r.body, c.body);
    expect_cors(r);
    EXPECT_EQ(r.headers.size(), 4u);  // each of them once
  }
  // The 48-byte message plus its two quotes gives 50.
  EXPECT_EQ(send_ipc_reply(error_reply("Apple Calendar is only available in the Mac app.")).body.size(), 50u);
}

// A command may reply from a worker thread; the transport completes the request on the web
// view's thread, not on the worker.
TEST_F(HttpFixture, AReplyFromAnotherThreadIsCompletedOnTheWebViewsThread) {
  std::optional<CommandCall> kept;
  // This bridge keeps the call unanswered, so the reply can be sent later from another thread.
  auto later = make_bridge([&](CommandCall call) {
    kept.emplace(std::move(call));
    return true;
  });
  std::vector<std::thread::id> completed_on;
  Deferral deferral = [&](HttpResponse r) {
    completed_on.push_back(std::this_thread::get_id());
    responses.list.push_back(std::move(r));
  };
  serve_ipc_request(*later, view, post(), deferral);
  ASSERT_TRUE(kept);
  // The reply comes from a worker, so the transport posts its completion to the view instead of
  // running it there.
  std::thread worker([&] { shell_send_reply(std::move(kept->reply), JsonText{"\"late\""}); });
  // join() orders the worker's actions before the checks below.
  worker.join();
  EXPECT_TRUE(completed_on.empty()) << "completed on the worker";
  // Exactly one post was made, for the one late reply.
  EXPECT_EQ(view->posts(), 1u);
  // Running the posted work on the test thread, which is the view's owner, completes the request.
  view->run_posted();
  ASSERT_EQ(completed_on.size(), 1u);
  EXPECT_EQ(completed_on[0], std::this_thread::get_id());
  EXPECT_EQ(responses.list.back().body, "\"late\"");

  // A reply on the web view's own thread completes at once.
  serve_ipc_request(*bridge, view, post(), deferral);
  EXPECT_EQ(completed_on.size(), 2u);
  // The count stays at 1 because the immediate reply needed no post.
  EXPECT_EQ(view->posts(), 1u);
}

TEST_F(HttpFixture, WrongKeyGetsOnlyTheStandardErrorLine) {
  HttpRequest request = post();
  set(request, "Shell-Invoke-Key", "wrong\tkey\\");
  ::testing::internal::CaptureStderr();
  // A wrong key gets no HTTP answer at all, only one stderr line.
  serve_ipc_request(*bridge, view, request, responses.deferral());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(responses.size(), 0u);
  EXPECT_FALSE(seen);
  // The received key is escaped (the tab as \x09, the backslash doubled) and given with its raw
  // length, 10 bytes here; the expected key appears only as <hidden>.
  EXPECT_EQ(err, "__SHELL_INVOKE_KEY__ expected <hidden> but received wrong\\x09key\\\\ (10 bytes)\n");
  EXPECT_EQ(err.find(kKey), std::string::npos);
}

// The key is checked before the body is read: a wrong key gets no reply even where the body
// would be a 500 (defects of the headers still come first, as the parse-order table shows).
TEST_F(HttpFixture, WrongKeyIsRefusedBeforeTheBody) {
  // Truncated JSON, nesting past the limit and a non-UTF-8 string would each be a 500 with the
  // right key.
  for (const std::string& body : std::vector<std::string>{"{\"op\":", std::string(100'000, '['), "{\"a\":\"\xff\"}"}) {
    HttpRequest request = post();
    set(request, "Shell-Invoke-Key", "wrong");
    request.body = body;
    ::testing::internal::CaptureStderr();
    serve_ipc_request(*bridge, view, request, responses.deferral());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "__SHELL_INVOKE_KEY__ expected <hidden> but received wrong (5 bytes)\n");
  }
  EXPECT_EQ(responses.size(), 0u);
  EXPECT_FALSE(seen);
}

// A POST whose body the engine holds back: what its head decides is answered at once and the body
// is never needed; anything else needs the body.
TEST_F(HttpFixture, TheHeadAloneDecidesDefectsAndWrongKeys) {
  struct Case {
    const char* name;
    std::function<void(HttpRequest&)> change;
    bool decided;
    std::optional<std::string> answer;  // the 500 reply's body
    std::string err;
  };
  // A sound head, even one with a bad body, and another method are left undecided for the full
  // request. A wrong key is decided silently, and header defects are decided with their 500.
  const std::vector<Case> cases = {
      {"a sound head", [](auto&) {}, false, std::nullopt, ""},
      {"a sound head whose body is bad", [](auto& r) { r.body = "{"; }, false, std::nullopt, ""},
      {"another method", [](auto& r) { r.method = "PUT"; }, false, std::nullopt, ""},
      {"wrong key", [](auto& r) { set(r, "Shell-Invoke-Key", "wrong"); }, true, std::nullopt,
       "__SHELL_INVOKE_KEY__ expected <hidden> but received wrong (5 bytes)\n"},
      {"missing Origin, wrong key too",
       [](auto& r) {
         drop(r, "Origin");
         set(r, "Shell-Invoke-Key", "wrong");
       },
       true, "missing Origin header", ""},
      {"unknown content type", [](auto& r) { set(r, "content-type", "json"); }, true, "unknown content type", ""},
  };
  for (const auto& c : cases) {
    HttpRequest request = post();
    c.change(request);
    Responses answered;
    Deferral deferral = answered.deferral();
    ::testing::internal::CaptureStderr();
    // True means the head settled the request and the body is never read.
    EXPECT_EQ(serve_ipc_request_head(*bridge, view, request, deferral), c.decided) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.name;
    ASSERT_EQ(answered.size(), c.answer ? 1u : 0u) << c.name;
    if (c.answer) {
      EXPECT_EQ(answered.list[0].status, 500);
      EXPECT_EQ(answered.list[0].body, *c.answer);
    }
  }
  EXPECT_FALSE(seen);
}

// The nesting limit is on the arguments, the body itself: 512 levels are read, 513 are the
// reader's error (as for the payload of a posted message).
TEST_F(HttpFixture, NestingLimitIsOnTheBody) {
  // kMax is 512, the depth that the reader's error text names.
  constexpr std::size_t kMax = text::json_scan::kMaxDepth;
  HttpRequest deepest = post();
  deepest.body = std::string(kMax, '[') + std::string(kMax, ']');
  EXPECT_EQ(serve(deepest).status, 200);
  ASSERT_TRUE(seen);
  // The deepest allowed body reaches the router intact, since writing it back gives the same text.
  EXPECT_EQ(write_json(std::get<json>(seen->body)), deepest.body);

  HttpRequest deeper = post();
  deeper.body = std::string(kMax + 1, '[') + std::string(kMax + 1, ']');
  HttpResponse r = serve(deeper);
  // 513 levels is one past the limit, giving a 500 with the reader's message.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "parse error: arrays and objects nested deeper than 512 levels");
}

TEST_F(HttpFixture, KeyOfTheRightLengthButOneByteOffIsWrong) {
  std::string almost(kKey);
  almost.back() = 'k';
  HttpRequest request = post();
  set(request, "Shell-Invoke-Key", almost);
  ::testing::internal::CaptureStderr();
  serve_ipc_request(*bridge, view, request, responses.deferral());
  ::testing::internal::GetCapturedStderr();
  // A one-byte difference at equal length is refused like any wrong key, with no reply.
  EXPECT_EQ(responses.size(), 0u);
}

}  // namespace
}  // namespace qv::shell::bridge
