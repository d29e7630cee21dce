#include "platform/webview/devtools.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace qv::webview {
namespace {

// A connection whose engine side is the test: `to_engine` is read by the test, `from_engine`
// written by it.
struct Pipes {
  int commands[2];
  int replies[2];
  Pipes() {
    EXPECT_EQ(::pipe2(commands, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(replies, O_CLOEXEC | O_NONBLOCK), 0);
  }
  ~Pipes() {
    for (int fd : {commands[0], commands[1], replies[0], replies[1]})
      if (fd >= 0) ::close(fd);
  }
  void engine_says(std::string_view text) {
    std::string framed(text);
    framed.push_back('\0');
    ASSERT_EQ(::write(replies[1], framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  Json engine_reads() {
    std::string text;
    char c;
    while (::read(commands[0], &c, 1) == 1 && c != '\0') text.push_back(c);
    return Json::parse(text);
  }
};

TEST(DevToolsConnection, AnswersByIdEventsBySession) {
  Pipes p;
  DevToolsConnection connection(p.commands[1], p.replies[0]);
  std::vector<std::string> seen;
  connection.set_event_handler([&](std::string_view method, std::string_view params, std::string_view session) {
    seen.push_back(std::string(method) + "@" + std::string(session) + ":" + std::string(params));
  });

  std::vector<std::string> answers;
  auto first = connection.send("Target.setAutoAttach", {{"flatten", true}}, {},
                               [&](DevToolsConnection::Result r) { answers.push_back("first:" + r->dump()); });
  auto second = connection.send("Runtime.evaluate", {{"expression", "1"}}, "S1", [&](DevToolsConnection::Result r) {
    answers.push_back("second:" + std::to_string(r.error().code) + " " + r.error().message);
  });
  Json sent = p.engine_reads();
  EXPECT_EQ(sent["id"], first);
  EXPECT_EQ(sent["method"], "Target.setAutoAttach");
  EXPECT_FALSE(sent.contains("sessionId"));
  sent = p.engine_reads();
  EXPECT_EQ(sent["sessionId"], "S1");

  // Answers in any order, an event between them, and one message split across reads.
  p.engine_says(R"({"id":)" + std::to_string(second) +
                R"(,"error":{"code":-32000,"message":"nope"},"sessionId":"S1"})");
  p.engine_says(R"({"method":"Fetch.requestPaused","params":{"requestId":"r1"},"sessionId":"S1"})");
  std::string tail = R"({"id":)" + std::to_string(first) + R"(,"result":{"ok":true}})";
  ASSERT_EQ(::write(p.replies[1], tail.data(), 10), 10);
  EXPECT_EQ(connection.read_available(), DevToolsConnection::ReadStatus::more);
  EXPECT_EQ(answers, std::vector<std::string>{"second:-32000 nope"});
  ASSERT_EQ(::write(p.replies[1], tail.data() + 10, tail.size() - 10 + 1), static_cast<ssize_t>(tail.size() - 9));
  EXPECT_EQ(connection.read_available(), DevToolsConnection::ReadStatus::more);
  EXPECT_EQ(answers, (std::vector<std::string>{"second:-32000 nope", R"(first:{"ok":true})"}));
  EXPECT_EQ(seen, std::vector<std::string>{R"(Fetch.requestPaused@S1:{"requestId":"r1"})"});
  EXPECT_EQ(connection.awaiting(), 0u);

  // Garbage and unknown ids are skipped; the end of the pipe is reported.
  p.engine_says("not json");
  p.engine_says(R"({"id":999,"result":{}})");
  ::close(p.replies[1]);
  p.replies[1] = -1;
  // (A short read ends one turn; the end shows on the next, as the descriptor stays readable.)
  connection.read_available();
  EXPECT_EQ(connection.read_available(), DevToolsConnection::ReadStatus::ended);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(DevToolsConnection, PrewrittenParamsAndUnawaitedAnswers) {
  Pipes p;
  DevToolsConnection connection(p.commands[1], p.replies[0]);
  std::vector<std::string> seen;
  connection.set_event_handler(
      [&](std::string_view method, std::string_view, std::string_view) { seen.emplace_back(method); });
  const auto quiet = connection.send_text("Runtime.evaluate", R"({"expression":"1"})", "S\"1");
  int awaited = 0;
  const auto waited = connection.send_text("Runtime.evaluate", R"({"expression":"2"})", {},
                                           [&](DevToolsConnection::Result r) { awaited += r && (*r)["v"] == 2; });
  EXPECT_EQ(
      p.engine_reads(),
      (Json{{"id", quiet}, {"method", "Runtime.evaluate"}, {"sessionId", "S\"1"}, {"params", {{"expression", "1"}}}}));
  EXPECT_EQ(p.engine_reads()["id"], waited);

  // The unawaited answer is dropped (here it is not even JSON past its id); the awaited one and
  // events still arrive.
  p.engine_says(R"({"id":)" + std::to_string(quiet) + R"(,"result":{ not parsed)");
  p.engine_says(R"({"id":)" + std::to_string(waited) + R"(,"result":{"v":2}})");
  p.engine_says(R"({"method":"Page.loadEventFired","params":{}})");
  connection.read_available();
  EXPECT_EQ(awaited, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"Page.loadEventFired"});
}

TEST(DevToolsConnection, EventsComeWithTheirParamsAsText) {
  Pipes p;
  DevToolsConnection connection(p.commands[1], p.replies[0]);
  std::vector<std::string> seen;
  connection.set_event_handler([&](std::string_view method, std::string_view params, std::string_view session) {
    seen.push_back(std::string(method) + "@" + std::string(session) + ":" + std::string(params));
  });
  // The usual shape, members in any order, escapes decoded in names, method and session.
  p.engine_says(R"( {"sessionId":"S\u0031","params":{"payload":"{\"cmd\":\"a\"}", "n":[1,2.5e3,true,null]},)"
                R"("method":"Runtime.binding\u0043alled","other":{"x":[]}} )");
  // No params; params that are not an object; a member given twice (the last counts); a
  // session that is not a string: all read as a full parser reads them.
  p.engine_says(R"({"method":"Page.loadEventFired"})");
  p.engine_says(R"({"method":"Page.loadEventFired","params":[1]})");
  p.engine_says(R"({"method":"A","params":{"v":1},"params":{"v":2}})");
  p.engine_says(R"({"method":"B","sessionId":7,"params":{}})");
  p.engine_says("\xEF\xBB\xBF"
                R"({"method":"C"})");  // a byte order mark, as a full parser allows
  // Not JSON as a whole (trailing text, bad escape, bad UTF-8, a number too large): dropped.
  for (std::string_view bad : {R"({"method":"X","params":{}} x)", R"({"method":"X\q"})", "{\"method\":\"X\xC3\x28\"}",
                               R"({"method":"X","params":{"n":1e999}})"})
    p.engine_says(bad);
  connection.read_available();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"(Runtime.bindingCalled@S1:{"payload":"{\"cmd\":\"a\"}", "n":[1,2.5e3,true,null]})",
                      "Page.loadEventFired@:{}", "Page.loadEventFired@:{}", R"(A@:{"v":2})", "B@:{}", "C@:{}"}));
}

TEST(DevToolsConnection, FailAllReleasesEveryWaiter) {
  Pipes p;
  DevToolsConnection connection(p.commands[1], p.replies[0]);
  int failed = 0;
  for (int i = 0; i < 3; ++i)
    connection.send("Browser.getVersion", Json::object(), {}, [&](DevToolsConnection::Result r) { failed += !r; });
  connection.fail_all({-1, "gone"});
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(connection.awaiting(), 0u);
}

// A large paused request is looked at while it arrives: the body's copy as text is never held,
// and neither is the base64 copy when the check refuses the request from its head. The event
// still comes whole, the dropped strings empty; every other message is left as it is.
TEST(DevToolsConnection, LargeRequestBodiesAreDroppedAsTheyArrive) {
  const std::string text(1024 * 1024, 'x'), bytes(2 * 1024 * 1024, 'A');
  const std::string event =
      R"({"method":"Fetch.requestPaused","params":{"requestId":"r1","request":{"url":"http://ipc.localhost/a",)"
      R"("method":"POST","headers":{"K":"v\"q"},"postData":"a\"b)" +
      text + R"(","hasPostData":true,"postDataEntries":[{"bytes":")" + bytes +
      R"("}],"referrerPolicy":"no-referrer"},"frameId":"F"},"sessionId":"S1"})";
  const std::string other = R"({"method":"Other.event","params":{"postData":")" + text + R"("}})";
  for (bool refused : {false, true}) {
    Pipes p;
    ::fcntl(p.replies[0], F_SETFL, O_NONBLOCK);
    DevToolsConnection connection(p.commands[1], p.replies[0]);
    std::vector<std::string> checked;
    connection.set_body_check([&](std::string_view params) {
      checked.emplace_back(params);
      return refused;
    });
    std::vector<std::string> seen;
    connection.set_event_handler([&](std::string_view method, std::string_view params, std::string_view session) {
      seen.push_back(std::string(method) + "@" + std::string(session) + ":" + std::string(params));
    });
    std::thread engine([&] {
      for (const std::string* message : {&event, &other}) {
        std::string framed = *message + '\0';
        for (std::size_t at = 0; at < framed.size();) {
          const ssize_t n =
              ::write(p.replies[1], framed.data() + at, std::min<std::size_t>(framed.size() - at, 50'000));
          if (n > 0) at += static_cast<std::size_t>(n);
        }
      }
    });
    while (seen.size() < 2) connection.read_available();
    engine.join();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(
        checked[0],
        R"({"requestId":"r1","request":{"url":"http://ipc.localhost/a","method":"POST","headers":{"K":"v\"q"}}})");
    const std::string kept = refused ? "" : bytes;
    EXPECT_EQ(seen[0],
              R"(Fetch.requestPaused@S1:{"requestId":"r1","request":{"url":"http://ipc.localhost/a","method":"POST",)"
              R"("headers":{"K":"v\"q"},"postData":"","hasPostData":true,"postDataEntries":[{"bytes":")" +
                  kept + R"("}],"referrerPolicy":"no-referrer"},"frameId":"F"})")
        << refused;
    EXPECT_EQ(seen[1], "Other.event@:{\"postData\":\"" + text + "\"}");
  }
}

}  // namespace
}  // namespace qv::webview
