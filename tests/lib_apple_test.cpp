// The program's router and `apple` through the real bridge, runtime and event loop: every row of
// the argument table, declined names, and many calls in flight from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge_fake.h"
#include "shell/app/event_loop.h"
#include "shell/bridge/arguments.h"
#include "shell/bridge/http_transport.h"
#include "shell/bridge/message_transport.h"
#include "src/lib/dispatch.h"

namespace qv {
namespace {

using namespace shell::bridge;
using namespace shell::bridge::testing;
using nlohmann::json;

struct AppleFixture : ::testing::Test {
  // The loop's `create` result is dereferenced without a check. `view` is a fake web view, and
  // `bridge` routes commands into the program's `dispatch_command`.
  std::shared_ptr<shell::app::EventLoop> loop = *shell::app::EventLoop::create();
  std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>();
  std::shared_ptr<Bridge> bridge = make_bridge(dispatch_command);

  void SetUp() override {
    // Posts that the fake view receives are forwarded to the event loop, so work scheduled through
    // the view runs on the loop's thread.
    view->forward_posts_to([loop = loop](std::function<void()> work) { loop->post(std::move(work)); });
  }

  // The transport completes on the loop's thread, hopping there from a worker.
  HttpResponse call(std::optional<std::string> content_type, std::string body,
                    std::string origin = std::string(kRemotePage), bool from_worker = true) {
    // The callback and error ids 1 and 2 travel in headers. With `content_type` left unset, no
    // content-type header is sent, which the cases below expect to be read as a bytes payload.
    HttpRequest request{
        "POST",
        "http://ipc.localhost/apple",
        {{"Shell-Invoke-Key", std::string(kKey)}, {"Origin", origin}, {"Shell-Callback", "1"}, {"Shell-Error", "2"}},
        std::move(body)};
    if (content_type) request.headers.set("content-type", *content_type);
    std::optional<HttpResponse> answer;
    std::atomic<bool> on_loop{false};
    // Taking a baseline lets the post-count check below count only this call's posts to the view.
    const std::size_t posts_before = view->posts();
    // The completion first records whether it is already on the loop thread, then hands the
    // response to the loop and stops it. `run()` returns only after `answer` is set, so capturing
    // the locals by reference stays within their lifetime.
    serve_ipc_request(*bridge, view, request, [&, loop = loop](HttpResponse r) {
      on_loop = loop->is_loop_thread();
      loop->post([&, r = std::move(r), loop]() mutable {
        answer = std::move(r);
        loop->quit(0);
      });
    });
    loop->run();
    EXPECT_TRUE(on_loop) << "the request is completed on the loop's thread";
    // A call that is taken causes exactly one post to the view, from the worker that answers it,
    // while a refusal completes without any post.
    EXPECT_EQ(view->posts() - posts_before, from_worker ? 1u : 0u)
        << "a taken call is answered from a worker, a refusal at once";
    // Status 0 marks a call whose completion never delivered a response.
    return answer.value_or(HttpResponse{0, {}, {}});
  }
};

TEST_F(AppleFixture, EveryArgumentBodyGetsItsErrorValue) {
  // Reaching this message means both arguments were read as strings, which is why it is the
  // expected reply for well-formed bodies.
  const std::string unavailable = "Apple Calendar is only available in the Mac app.";
  auto args = [](std::string key, std::string message) {
    return "invalid args `" + key + "` for command `apple`: " + message;
  };
  struct Case {
    std::optional<std::string> content_type;
    std::string body, error;
  };
  // From these rows: extra keys and empty strings are accepted, and key names match
  // case-sensitively. An empty body, an array or a bare string reports a missing `op`. `op` is
  // checked before `arg`, so `{"op":null,"arg":1}` reports `op`. A missing or octet-stream content
  // type is treated as a bytes payload.
  std::vector<Case> cases = {
      {"application/json", R"({"op":"x","arg":"y"})", unavailable},
      {"application/json", R"({"op":"","arg":"","more":1})", unavailable},
      {"application/json", "{}", args("op", "command apple missing required key op")},
      {"application/json", "", args("op", "command apple missing required key op")},
      {"application/json", R"({"op":"x"})", args("arg", "command apple missing required key arg")},
      {"application/json", R"({"arg":"y"})", args("op", "command apple missing required key op")},
      {"application/json", R"({"Op":"x","arg":"y"})", args("op", "command apple missing required key op")},
      {"application/json", R"({"op":5,"arg":"y"})", args("op", "invalid type: integer `5`, expected a string")},
      {"application/json", R"({"op":-7,"arg":"y"})", args("op", "invalid type: integer `-7`, expected a string")},
      {"application/json", R"({"op":null,"arg":1})", args("op", "invalid type: null, expected a string")},
      {"application/json", R"({"op":"x","arg":true})", args("arg", "invalid type: boolean `true`, expected a string")},
      {"application/json", R"({"op":"x","arg":false})",
       args("arg", "invalid type: boolean `false`, expected a string")},
      {"application/json", R"({"op":[],"arg":"y"})", args("op", "invalid type: sequence, expected a string")},
      {"application/json", R"({"op":{},"arg":"y"})", args("op", "invalid type: map, expected a string")},
      {"application/json", R"({"op":1.5,"arg":"y"})",
       args("op", "invalid type: floating point `1.5`, expected a string")},
      {"application/json", R"(["op","arg"])", args("op", "command apple missing required key op")},
      {"application/json", R"("op")", args("op", "command apple missing required key op")},
      {std::nullopt, R"({"op":"x","arg":"y"})",
       args("op", "command apple expected a value for key op but the IPC call used a bytes payload")},
      {"application/octet-stream", "",
       args("op", "command apple expected a value for key op but the IPC call used a bytes payload")},
  };
  // Errors still come back as HTTP 200; the failure is signalled by the Shell-Response header, and
  // the body is the error text encoded as a JSON string.
  for (const auto& c : cases) {
    HttpResponse r = call(c.content_type, c.body);
    EXPECT_EQ(r.status, 200) << c.body;
    EXPECT_EQ(r.headers.find("Shell-Response"), "error") << c.body;
    EXPECT_EQ(r.headers.find("content-type"), "application/json");
    EXPECT_EQ(r.body, json(c.error).dump()) << c.body;
  }
}

TEST_F(AppleFixture, ForeignOriginIsRefusedBeforeTheDispatcher) {
  // The last argument is false because a refused origin is answered at once, with no post from a
  // worker.
  HttpResponse r = call("application/json", "{}", "http://app.quillvane.example", false);
  EXPECT_EQ(r.body, "\"Command apple not allowed by ACL\"");
}

TEST_F(AppleFixture, PostedMessageGetsTheErrorCallbackScript) {
  // The message carries callback id 7 and error id 8, and the expected script calls back id 8
  // because the command ends in an error.
  json message{{"cmd", "apple"},
               {"callback", 7},
               {"error", 8},
               {"payload", {{"op", "x"}, {"arg", "y"}}},
               {"options", {{"customProtocolIpcBlocked", true}}},
               {"__SHELL_INVOKE_KEY__", kKey}};
  handle_posted_message(*bridge, view, message.dump(), kRemotePage);
  // The reply arrives asynchronously, so the view is polled for up to 500 × 2 ms, about one
  // second, before the scripts are compared.
  for (int i = 0; i < 500 && view->scripts().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(view->scripts(),
            std::vector<std::string>{
                "window.__SHELL_INTERNALS__.runCallback(8, \"Apple Calendar is only available in the Mac app.\")"});
}

TEST(Dispatch, TakesExactlyTheNameApple) {
  // Case variants, padded names, prefixes, the empty name and a namespaced form must all be
  // declined: `dispatch_command` returns false and the responder is never invoked.
  for (std::string name : {"Apple", "APPLE", "apples", "apple ", " apple", "appl", "", "plugin:apple"}) {
    int replies = 0;
    CommandCall call{nullptr,
                     name,
                     json::object(),
                     {},
                     ReplyHandle{nullptr, name, std::make_shared<Responder>([&](auto&&...) { ++replies; }), 1, 2},
                     std::nullopt};
    EXPECT_FALSE(dispatch_command(std::move(call))) << name;
    EXPECT_EQ(replies, 0);
  }
}

// Each JSON kind is named in the error text. 2^64−1 still reads as an integer, while 2^64 and the
// literal 1e2 parse as floating point and are printed in that form.
TEST(ReadStringArg, NamesEveryJsonKind) {
  struct Case {
    json value;
    std::string found;
  };
  for (const auto& c :
       std::vector<Case>{{nullptr, "null"},
                         {true, "boolean `true`"},
                         {5, "integer `5`"},
                         {-5, "integer `-5`"},
                         {18446744073709551615ull, "integer `18446744073709551615`"},
                         {json::parse("18446744073709551616"), "floating point `1.8446744073709552e+19`"},
                         {1.5, "floating point `1.5`"},
                         {json::parse("1e2"), "floating point `100.0`"},
                         {json::array(), "sequence"},
                         {json::object(), "map"}}) {
    auto read = shell_read_string_arg(json{{"op", c.value}}, "apple", "op");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "invalid args `op` for command `apple`: invalid type: " + c.found + ", expected a string");
  }
  // A string value is returned as it is.
  EXPECT_EQ(*shell_read_string_arg(json{{"op", "v"}}, "apple", "op"), "v");
}

TEST_F(AppleFixture, TenThousandCallsFromSeveralThreadsAreEachAnsweredOnce) {
  constexpr std::uint32_t kThreads = 4, kPerThread = 2500, kTotal = kThreads * kPerThread;
  // `answered`, `count` and `wrong` are touched only inside closures posted to the loop, so the
  // loop thread alone updates them and plain types suffice.
  std::vector<int> answered(kTotal, 0);  // loop thread only
  std::uint32_t count = 0, wrong = 0;
  auto loop_ptr = loop;
  std::vector<std::thread> senders;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kPerThread; ++i) {
        // Each request gets its own callback id in 0..9999, and that id indexes `answered`, so a
        // duplicate or lost reply shows up per id.
        std::uint32_t id = t * kPerThread + i;
        HttpRequest request{"POST",
                            "http://ipc.localhost/apple",
                            {{"content-type", "application/json"},
                             {"Shell-Invoke-Key", std::string(kKey)},
                             {"Origin", std::string(kRemotePage)},
                             {"Shell-Callback", std::to_string(id)},
                             {"Shell-Error", "0"}},
                            R"({"op":"x","arg":"y"})"};
        serve_ipc_request(*bridge, view, std::move(request), [&, id, loop_ptr](HttpResponse r) {
          loop_ptr->post([&, id, r = std::move(r), loop_ptr] {
            ++answered[id];
            if (r.body != "\"Apple Calendar is only available in the Mac app.\"") ++wrong;
            // The loop stops with code 0 only once the ten-thousandth answer has been counted.
            if (++count == kTotal) loop_ptr->quit(0);
          });
        });
      }
    });
  }
  // A watchdog so that a lost reply fails the test instead of hanging it.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    // The watchdog polls up to 600 times 100 ms, about one minute. If the loop is still running,
    // it stops it with code 1, which fails the check on `code`.
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) loop_ptr->quit(1);
  });
  int code = loop->run();
  // `done` is set after `run` returns so the watchdog stops polling. The senders are joined
  // afterwards, since they may still be returning from their last `serve_ipc_request`.
  done = true;
  for (auto& s : senders) s.join();
  watchdog.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(count, kTotal);
  EXPECT_EQ(wrong, 0u);
  for (std::uint32_t id = 0; id < kTotal; ++id) ASSERT_EQ(answered[id], 1) << id;
}

}  // namespace
}  // namespace qv
