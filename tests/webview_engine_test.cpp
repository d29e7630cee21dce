// The engine layer over a scripted fake engine: what it installs in which target and in which
// order, how it tracks frames for a message's sender, and the fast event readers against the
// full ones over messages a real engine sent.
#include "platform/webview/engine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/webview/events.h"

namespace qv::webview {
namespace {

constexpr std::string_view kBinding = "__qvWebviewPostMessage";

// The engine's side of the pipe: answers every command at once with an empty result, and
// says what a test scripts.
class FakeEngine {
 public:
  FakeEngine() {
    EXPECT_EQ(::pipe2(commands_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(events_, O_CLOEXEC), 0);
    reader_ = std::thread([this] { read_commands(); });
  }
  ~FakeEngine() {
    hang_up();
    reader_.join();
    ::close(commands_[0]);
  }

  // The engine goes away: its end of the pipe closes.
  void hang_up() {
    std::lock_guard lock(write_lock_);
    if (events_[1] >= 0) ::close(std::exchange(events_[1], -1));
  }

  // The layer over this fake; it owns its ends of the pipes.
  std::unique_ptr<Engine> engine() {
    return Engine::over_pipes(commands_[1], events_[0], {"ipc.localhost", "shell.localhost"});
  }

  void say(const Json& message) {
    std::lock_guard lock(write_lock_);
    if (events_[1] < 0) return;
    std::string text = message.dump();
    text.push_back('\0');
    ASSERT_EQ(::write(events_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void event(std::string_view method, Json params, std::string_view session = {}) {
    Json message{{"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    say(message);
  }

  // The commands sent so far in a session ("" for the browser's), once `count` have come.
  std::vector<Json> sent(std::string_view session, std::size_t count = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::vector<Json> found;
      {
        std::lock_guard lock(sent_lock_);
        for (const auto& c : sent_)
          if (c.value("sessionId", "") == session) found.push_back(c);
      }
      if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  static std::vector<std::string> methods(const std::vector<Json>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(c["method"]);
    return out;
  }

  // Called on the fake's own thread with each command before it is answered; false keeps its
  // answer until answer_held. Set before the layer sends anything.
  std::function<bool(const Json&)> answer_now;
  // Says the answers kept so far, and notes in the record of sent commands (as "answered", in
  // the session of the first) where they went out.
  void answer_held() {
    std::vector<Json> held;
    {
      std::lock_guard lock(sent_lock_);
      held.swap(held_);
      if (held.empty()) return;
      sent_.push_back({{"method", "answered"}, {"sessionId", held.front().value("sessionId", "")}});
    }
    for (const auto& answer : held) say(answer);
  }

 private:
  void read_commands() {
    std::string text;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(commands_[0], buf, sizeof buf);
      if (n <= 0) return;
      text.append(buf, static_cast<std::size_t>(n));
      for (std::size_t end; (end = text.find('\0')) != std::string::npos; text.erase(0, end + 1)) {
        Json command = Json::parse(text.substr(0, end));
        {
          std::lock_guard lock(sent_lock_);
          sent_.push_back(command);
        }
        Json answer{{"id", command["id"]}, {"result", Json::object()}};
        if (command.contains("sessionId")) answer["sessionId"] = command["sessionId"];
        if (answer_now && !answer_now(command)) {
          std::lock_guard lock(sent_lock_);
          held_.push_back(std::move(answer));
        } else {
          say(answer);
        }
      }
    }
  }

  int commands_[2];
  int events_[2];
  std::thread reader_;
  std::mutex write_lock_, sent_lock_;
  std::vector<Json> sent_;
  std::vector<Json> held_;
};

struct Message {
  std::string text, sender_origin;
  ScriptContext sender;
};

class RecordingClient : public PageClient {
 public:
  void on_request(Page&, Request request) override { requests.push_back(std::move(request)); }
  void on_message(Page&, std::string_view text, std::string_view sender_origin, const ScriptContext& sender) override {
    messages.push_back({std::string(text), std::string(sender_origin), sender});
  }
  void on_document(Page&) override { ++documents; }
  void on_window_changed(Page&) override { ++window_changes; }
  void on_crashed(Page&, std::string_view status) override { crashes.emplace_back(status); }
  std::vector<std::string> crashes;
  void on_closed(Page&) override { closed = true; }
  std::vector<Request> requests;
  std::vector<Message> messages;
  int documents = 0;
  int window_changes = 0;
  bool closed = false;
};

Json context_created(long id, std::string_view frame, std::string_view unique, std::string_view origin) {
  return {
      {"context",
       {{"id", id}, {"uniqueId", unique}, {"origin", origin}, {"auxData", {{"frameId", frame}, {"isDefault", true}}}}}};
}

Json navigated(std::string_view frame, std::string_view url, std::string_view parent = {},
               std::string_view loader = {}) {
  Json f{{"id", frame}, {"url", url}, {"loaderId", loader}};
  if (!parent.empty()) f["parentId"] = parent;
  return {{"frame", f}};
}

Json attached(std::string_view session, std::string_view target, std::string_view type, std::string_view opener = {}) {
  Json info{{"targetId", target}, {"type", type}, {"url", ""}};
  if (!opener.empty()) info["openerId"] = opener;
  return {{"sessionId", session}, {"targetInfo", info}, {"waitingForDebugger", true}};
}

// Lets the layer handle what the fake has said so far.
void settle(Engine& engine) {
  for (int i = 0; i < 5; ++i) {
    pollfd p{engine.fd(), POLLIN, 20};
    ::poll(&p, 1, 20);
    engine.process();
  }
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = fake.engine();
    fake.event("Target.attachedToTarget", attached("S1", "T1", "page"));
    auto opened = engine->open_page({{"first();", "second();"}, "https://app.example/start", &client});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    page = *opened;
  }

  FakeEngine fake;
  std::unique_ptr<Engine> engine;
  RecordingClient client;
  Page* page = nullptr;
};

const std::vector<std::string> kGuard = {"Fetch.enable", "Target.setAutoAttach", "Runtime.runIfWaitingForDebugger"};

TEST_F(EngineFixture, ThePageIsSetUpBeforeItRunsAndNavigatesBesideIt) {
  auto sent = fake.sent("S1", 13);
  EXPECT_EQ(FakeEngine::methods(sent),
            (std::vector<std::string>{
                "Page.enable", "Runtime.enable", "Fetch.enable", "Page.addScriptToEvaluateOnNewDocument",
                "Page.addScriptToEvaluateOnNewDocument", "Page.addScriptToEvaluateOnNewDocument", "Runtime.addBinding",
                "Runtime.addBinding", "Page.addScriptToEvaluateOnNewDocument", "Target.setAutoAttach",
                "Runtime.runIfWaitingForDebugger", "Page.navigate", "Fetch.enable"}));
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_NE(sent[3]["params"]["source"].get<std::string>().find("'ipc'"), std::string::npos);
  EXPECT_EQ(sent[4]["params"]["source"], "first();");
  EXPECT_EQ(sent[5]["params"]["source"], "second();");
  // Until the set-up is answered, documents are held at their response too; then only the
  // local hosts' requests are.
  EXPECT_EQ(sent[2]["params"]["patterns"].size(), 3u);
  EXPECT_EQ(sent[2]["params"]["patterns"][2],
            (Json{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}}));
  EXPECT_EQ(sent[12]["params"]["patterns"],
            Json::array({sent[2]["params"]["patterns"][0], sent[2]["params"]["patterns"][1]}));
  EXPECT_EQ(sent[6]["params"]["name"], kBinding);
  // The window's own watch: a binding and a script in a world of the layer's own.
  EXPECT_EQ(sent[7]["params"]["executionContextName"], sent[8]["params"]["worldName"]);
  EXPECT_NE(sent[8]["params"]["source"].get<std::string>().find(sent[7]["params"]["name"].get<std::string>()),
            std::string::npos);
  EXPECT_EQ(sent[9]["params"]["waitForDebuggerOnStart"], true);
  EXPECT_EQ(sent[11]["params"]["url"], "https://app.example/start");
}

// The start page loads while the blank page's renderer answers the set-up, and commits only once
// every answer is in: its response (or the client's answer, for a page of a local host) is held
// until then, and so does a service worker that could answer it. A redirect commits nothing and
// goes on at once. A window opened later starts alike.
TEST(StartDocument, CommitsOnlyOnceTheSetUpIsAnswered) {
  auto response = [](std::string_view id, Json extra) {
    Json params{{"requestId", id},
                {"frameId", "F1"},
                {"resourceType", "Document"},
                {"request", {{"method", "GET"}, {"url", "https://app.example/start"}, {"headers", Json::object()}}}};
    params.update(extra);
    return params;
  };
  auto local_request = [](std::string_view id) {
    return Json{{"requestId", id},
                {"frameId", "F1"},
                {"resourceType", "Document"},
                {"request", {{"method", "GET"}, {"url", "http://shell.localhost/"}, {"headers", Json::object()}}}};
  };
  const Json redirect{{"responseStatusCode", 302},
                      {"responseHeaders", Json::array({{{"name", "Location"}, {"value", "/next"}}})}};
  const Json loaded{{"responseStatusCode", 200},
                    {"responseHeaders", Json::array({{{"name", "Content-Type"}, {"value", "text/html"}}})}};
  const Json error_page{{"responseStatusCode", 404},
                        {"responseHeaders", Json::array({{{"name", "Location"}, {"value", "/elsewhere"}}})}};
  const Json failed{{"responseErrorReason", "ConnectionRefused"}};
  struct Case {
    const char* name;
    std::vector<Json> paused;  // what the engine pauses while the set-up is unanswered
    // The commands after Page.navigate, "answered" where the set-up's answers went out.
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"a page through a redirect",
       {response("r1", redirect), response("r2", loaded)},
       {"Fetch.continueRequest r1", "Fetch.continueRequest sync", "answered", "Fetch.continueRequest r2",
        "Fetch.enable"}},
      {"a page that fails to load",
       {response("r1", failed)},
       {"Fetch.continueRequest sync", "answered", "Fetch.continueRequest r1", "Fetch.enable"}},
      {"an error page that names a location",
       {response("r1", error_page)},
       {"Fetch.continueRequest sync", "answered", "Fetch.continueRequest r1", "Fetch.enable"}},
      {"a page of a local host",
       {local_request("r1")},
       {"Fetch.continueRequest sync", "answered", "Fetch.fulfillRequest r1", "Fetch.enable"}},
      {"a page of a local host the client refuses",
       {local_request("r1")},
       {"Fetch.continueRequest sync", "answered", "Fetch.failRequest r1", "Fetch.enable"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool refuse = std::string_view(c.name).ends_with("refuses");
    FakeEngine fake;
    // The renderer's answers wait until the layer has handled what the engine paused for the
    // start page: a redirect paused after it all goes on at once, and tells when.
    std::string window = "S1";
    std::size_t navigations = 0;
    bool worker_ran_early = false;
    fake.answer_now = [&](const Json& command) {
      const std::string method = command["method"];
      if (method == "Target.createTarget") {
        fake.event("Target.attachedToTarget", attached("S2", "T2", "page"));
        window = "S2";
      }
      if (method == "Page.navigate") {
        ++navigations;
        // A service worker that could answer the start page starts meanwhile.
        fake.event("Target.attachedToTarget", attached("W" + window, "TW" + window, "service_worker"));
        for (const auto& p : c.paused) fake.event("Fetch.requestPaused", p, window);
        fake.event("Fetch.requestPaused", response("sync", redirect), window);
      }
      if (method == "Fetch.continueRequest" && command["params"]["requestId"] == "sync") {
        worker_ran_early = worker_ran_early || FakeEngine::methods(fake.sent("W" + window)) == kGuard;
        fake.answer_held();
      }
      return method.starts_with("Page.add") || method.starts_with("Runtime.") || method == "Page.enable"
                 ? method == "Runtime.runIfWaitingForDebugger"
                 : true;
    };
    struct AnsweringClient : RecordingClient {
      bool refuse = false;
      void on_request(Page& page, Request request) override {
        if (refuse) page.fail(request.token);
        else page.respond(request.token, {200, "OK", {}, "<p>"});
      }
    } client;
    client.refuse = refuse;
    auto engine = fake.engine();
    fake.event("Target.attachedToTarget", attached("S1", "T1", "page"));
    for (const std::string session : {"S1", "S2"}) {
      SCOPED_TRACE(session);
      auto opened = engine->open_page({{}, "https://app.example/start", &client});
      ASSERT_TRUE(opened.has_value()) << opened.error().message;
      // Nine set-up commands, then the navigation and what follows it.
      auto sent = fake.sent(session, 10 + c.after.size());
      auto navigate = std::ranges::find(sent, "Page.navigate", [](const Json& j) { return j["method"]; });
      ASSERT_NE(navigate, sent.end());
      std::vector<std::string> after;
      for (auto it = navigate + 1; it != sent.end(); ++it) {
        std::string method = (*it)["method"];
        if (it->contains("params") && (*it)["params"].contains("requestId"))
          method += " " + (*it)["params"]["requestId"].get<std::string>();
        after.push_back(method);
      }
      EXPECT_EQ(after, c.after);
      EXPECT_FALSE(worker_ran_early);
      EXPECT_EQ(FakeEngine::methods(fake.sent("W" + std::string(session), 3)), kGuard);
      // Later documents are not held: a response the engine paused all the same goes on at once.
      fake.event("Fetch.requestPaused", response("late", loaded), session);
      settle(*engine);
      EXPECT_EQ(fake.sent(session, sent.size() + 1).back()["params"]["requestId"], "late");
    }
    EXPECT_EQ(navigations, 2u);
  }
}

TEST_F(EngineFixture, EveryOtherTargetRunsWithoutTheBridgeAndALocalHostRefused) {
  // A frame of the page in another process gets the whole set-up, but no navigation.
  fake.event("Target.attachedToTarget", attached("S2", "T2", "iframe"), "S1");
  // A popup, a service worker and a popup's own frame only run, with the local hosts held.
  fake.event("Target.attachedToTarget", attached("S3", "T3", "page", "T1"));
  fake.event("Target.attachedToTarget", attached("S4", "T4", "service_worker"));
  fake.event("Target.attachedToTarget", attached("S5", "T5", "iframe"), "S3");
  // A window nobody asked for is closed, not left paused.
  fake.event("Target.attachedToTarget", attached("S6", "T6", "page"));
  settle(*engine);

  auto frame = FakeEngine::methods(fake.sent("S2", 9));
  EXPECT_EQ(frame.size(), 9u);
  EXPECT_EQ(frame.back(), "Runtime.runIfWaitingForDebugger");
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "Page.addScriptToEvaluateOnNewDocument"), 3);
  for (const char* session : {"S3", "S4", "S5"})
    EXPECT_EQ(FakeEngine::methods(fake.sent(session, 3)), kGuard) << session;
  EXPECT_TRUE(fake.sent("S6").empty());
  auto browser = fake.sent("", 1);
  ASSERT_FALSE(browser.empty());
  EXPECT_EQ(browser.back()["method"], "Target.closeTarget");
  EXPECT_EQ(browser.back()["params"]["targetId"], "T6");

  // A request held in the popup is refused; one of the page's frame goes to the client.
  auto paused = [](std::string_view id) {
    return Json{{"requestId", id},
                {"request", {{"method", "GET"}, {"url", "http://shell.localhost/"}, {"headers", Json::object()}}}};
  };
  fake.event("Fetch.requestPaused", paused("r-popup"), "S3");
  fake.event("Fetch.requestPaused", paused("r-frame"), "S2");
  settle(*engine);
  auto refused = fake.sent("S3", 4);
  ASSERT_EQ(refused.size(), 4u);
  EXPECT_EQ(refused.back()["method"], "Fetch.failRequest");
  EXPECT_EQ(refused.back()["params"]["requestId"], "r-popup");
  ASSERT_EQ(client.requests.size(), 1u);
  EXPECT_EQ(client.requests[0].token, (RequestToken{"S2", "r-frame"}));

  // A request the client gives up on is failed in its own session.
  page->fail(client.requests[0].token);
  EXPECT_EQ(fake.sent("S2", 10).back()["method"], "Fetch.failRequest");
}

TEST_F(EngineFixture, ASenderIsTheSecurityOriginOfTheCallingContext) {
  auto post = [&](long context_id, std::string_view text, std::string_view name = kBinding) {
    fake.event("Runtime.bindingCalled", {{"name", name}, {"payload", text}, {"executionContextId", context_id}}, "S1");
  };
  fake.event("Page.frameNavigated", navigated("F1", "https://app.example/start"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(1, "F1", "u1", "https://app.example"), "S1");
  fake.event("Page.frameNavigated", navigated("F2", "https://app.example/frame", "F1"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(2, "F2", "u2", "https://app.example"), "S1");
  post(1, "top");
  post(2, "frame");
  post(2, "other binding", "somethingElse");
  // The layer's own world tells of a change of the window: no message of the page.
  post(1, "", "__qvWebviewWindowChanged");
  fake.event("Page.navigatedWithinDocument", {{"frameId", "F2"}, {"url", "https://app.example/frame#x"}}, "S1");
  post(2, "after a fragment");
  // The frame navigates: its old context is gone, and a message from it is nobody's.
  fake.event("Runtime.executionContextDestroyed", {{"executionContextId", 2}}, "S1");
  fake.event("Page.frameNavigated", navigated("F2", "https://elsewhere.example/", "F1"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(3, "F2", "u3", "https://elsewhere.example:8443"), "S1");
  post(2, "from a gone context");
  post(3, "navigated");
  // Sandboxed documents of the app's own URL (by attribute, or by their policy) have an opaque
  // origin, whatever their URL says; the engine writes it in more than one way.
  fake.event("Page.frameNavigated", navigated("F3", "https://app.example/upload", "F1"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(4, "F3", "u4", "://"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(5, "F3", "u5", "null"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(6, "F3", "u6", ""), "S1");
  post(4, "sandboxed");
  post(5, "sandboxed too");
  post(6, "no origin");
  fake.event("Page.frameDetached", {{"frameId", "F2"}}, "S1");
  post(3, "from a removed frame");
  settle(*engine);

  ASSERT_EQ(client.messages.size(), 7u);
  auto expect = [&](std::size_t i, std::string_view text, std::string_view origin, std::string_view unique) {
    EXPECT_EQ(client.messages[i].text, text);
    EXPECT_EQ(client.messages[i].sender_origin, origin);
    EXPECT_EQ(client.messages[i].sender.session, "S1");
    EXPECT_EQ(client.messages[i].sender.unique_id, unique);
  };
  expect(0, "top", "https://app.example", "u1");
  expect(1, "frame", "https://app.example", "u2");
  expect(2, "after a fragment", "https://app.example", "u2");
  expect(3, "navigated", "https://elsewhere.example:8443", "u3");
  expect(4, "sandboxed", "null", "u4");
  expect(5, "sandboxed too", "null", "u5");
  expect(6, "no origin", "null", "u6");
  EXPECT_EQ(client.documents, 1);  // the main frame's commit; the frame's do not count
  EXPECT_EQ(client.window_changes, 1);

  // A reply runs in the sender's context; one for a session the page does not hold runs nowhere.
  const std::size_t before = fake.sent("S1").size();
  page->evaluate_in(client.messages[3].sender, "reply()");
  page->evaluate_in({"S9", "u9"}, "nowhere()");
  auto sent = fake.sent("S1", before + 1);
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back()["method"], "Runtime.evaluate");
  EXPECT_EQ(sent.back()["params"], (Json{{"expression", "reply()"}, {"uniqueContextId", "u3"}}));
  EXPECT_TRUE(fake.sent("S9").empty());

  // A function call goes to the same context, its arguments as values.
  // The function made ready once serves every call, its text intact (quotes and escapes too).
  const webview::ScriptFunction function(R"(function (a, b) { return "\\" + '"' })");
  page->call_in(client.messages[3].sender, function, {"7", R"("{\"x\":1}")"});
  page->call_in(client.messages[3].sender, function, {"8", "null"});
  page->call_in({"S9", "u9"}, function, {});
  sent = fake.sent("S1", before + 3);
  ASSERT_EQ(sent.size(), before + 3);
  for (std::size_t i : {before + 1, before + 2}) {
    EXPECT_EQ(sent[i]["method"], "Runtime.callFunctionOn");
    EXPECT_EQ(sent[i]["params"]["functionDeclaration"], R"(function (a, b) { return "\\" + '"' })");
    EXPECT_EQ(sent[i]["params"]["uniqueContextId"], "u3");
  }
  EXPECT_EQ(sent[before + 1]["params"]["arguments"], Json::array({{{"value", 7}}, {{"value", "{\"x\":1}"}}}));
  EXPECT_EQ(sent[before + 2]["params"]["arguments"], Json::array({{{"value", 8}}, {{"value", nullptr}}}));
  EXPECT_TRUE(fake.sent("S9").empty());
}

TEST_F(EngineFixture, ALocalHostsOriginCountsOnlyForADocumentTheClientServed) {
  auto started = [&](std::string_view frame, std::string_view navigation, std::string_view type = "differentDocument") {
    fake.event(
        "Page.frameStartedNavigating",
        {{"frameId", frame}, {"url", "http://shell.localhost/"}, {"loaderId", navigation}, {"navigationType", type}},
        "S1");
  };
  auto paused = [&](std::string_view id, std::string_view frame, std::string_view type, Json headers = Json::object()) {
    fake.event("Fetch.requestPaused",
               {{"requestId", id},
                {"frameId", frame},
                {"resourceType", type},
                {"request", {{"method", "GET"}, {"url", "http://shell.localhost/x"}, {"headers", std::move(headers)}}}},
               "S1");
  };
  auto post = [&](long context_id, std::string_view text) {
    fake.event("Runtime.bindingCalled", {{"name", kBinding}, {"payload", text}, {"executionContextId", context_id}},
               "S1");
  };
  const std::string local = "http://shell.localhost";
  // F1: the client answers the document request, and the navigation commits it.
  started("F1", "L1");
  paused("d1", "F1", "Document");
  settle(*engine);
  ASSERT_EQ(client.requests.size(), 1u);
  page->respond(client.requests[0].token, {200, "OK", {}, "<p>"});
  fake.event("Page.frameNavigated", navigated("F1", local + "/x", {}, "L1"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(1, "F1", "u1", local), "S1");
  // F2: a document of the same URL that no request of the client's brought (the engine's
  // prefetch or prerender cache, or the network).
  started("F2", "L2");
  fake.event("Page.frameNavigated", navigated("F2", local + "/x", "F1", "L2"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(2, "F2", "u2", local), "S1");
  // F3: the client answered a document request, but another navigation of the frame committed.
  started("F3", "L3");
  paused("d3", "F3", "Document");
  settle(*engine);
  ASSERT_EQ(client.requests.size(), 2u);
  page->respond(client.requests[1].token, {200, "OK", {}, "<p>"});
  started("F3", "L4");
  fake.event("Page.frameNavigated", navigated("F3", local + "/x", "F1", "L4"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(3, "F3", "u3", local), "S1");
  // F4: the client refused the request it was given.
  started("F4", "L5");
  paused("d5", "F4", "Document");
  settle(*engine);
  ASSERT_EQ(client.requests.size(), 3u);
  page->fail(client.requests[2].token);
  fake.event("Page.frameNavigated", navigated("F4", local + "/x", "F1", "L5"), "S1");
  fake.event("Runtime.executionContextCreated", context_created(4, "F4", "u4", local), "S1");
  // F1 again, within its document: still the served one.
  started("F1", "L9", "sameDocument");
  fake.event("Page.navigatedWithinDocument", {{"frameId", "F1"}, {"url", local + "/x#y"}}, "S1");
  for (long id = 1; id <= 4; ++id) post(id, "F" + std::to_string(id));
  // Requests that speak for the local page origin: only the served document's reach the client.
  for (std::string_view frame : {"F1", "F2", "F3", "F4"})
    paused(std::string("call-") + std::string(frame), frame, "Fetch", {{"Origin", local}});
  paused("call-remote", "F2", "Fetch", {{"Origin", "https://app.example"}});
  settle(*engine);

  ASSERT_EQ(client.messages.size(), 4u);
  EXPECT_EQ(client.messages[0].sender_origin, local);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(client.messages[i].sender_origin, "null") << client.messages[i].text;
  std::vector<std::string> given;
  for (std::size_t i = 3; i < client.requests.size(); ++i) given.push_back(client.requests[i].token.request_id);
  EXPECT_EQ(given, (std::vector<std::string>{"call-F1", "call-remote"}));
  std::vector<std::string> refused;
  for (const auto& c : fake.sent("S1"))
    if (c["method"] == "Fetch.failRequest") refused.push_back(c["params"]["requestId"]);
  EXPECT_EQ(refused, (std::vector<std::string>{"d5", "call-F2", "call-F3", "call-F4"}));
}

TEST_F(EngineFixture, APageWhoseRendererDiedIsToldAndCanBeLoadedAgain) {
  fake.event("Target.attachedToTarget", attached("S2", "T2", "iframe"), "S1");
  settle(*engine);
  fake.event("Target.targetCrashed", {{"targetId", "T2"}, {"status", "crashed"}, {"errorCode", 5}});
  fake.event("Target.targetCrashed", {{"targetId", "T9"}, {"status", "crashed"}, {"errorCode", 5}});
  fake.event("Target.targetCrashed", {{"targetId", "T1"}, {"status", "killed"}, {"errorCode", 9}});
  settle(*engine);
  EXPECT_EQ(client.crashes, (std::vector<std::string>{"killed"}));
  const std::size_t before = fake.sent("S1").size();
  page->reload();
  auto sent = fake.sent("S1", before + 1);
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back()["method"], "Page.reload");
}

// A request to the local hosts comes with the document that made it: its frame's main-world
// context (not an isolated world's), and none when the engine has told of none. A context that
// is gone is known to be gone.
TEST_F(EngineFixture, ARequestComesWithTheMainWorldContextOfItsFrame) {
  auto context = [](long id, std::string_view frame, std::string_view unique, bool main_world) {
    return Json{
        {"context", {{"id", id}, {"uniqueId", unique}, {"auxData", {{"frameId", frame}, {"isDefault", main_world}}}}}};
  };
  auto paused = [](std::string_view id, std::string_view frame) {
    return Json{{"requestId", id},
                {"frameId", frame},
                {"request", {{"method", "POST"}, {"url", "http://ipc.localhost/x"}, {"headers", Json::object()}}}};
  };
  fake.event("Runtime.executionContextCreated", context(1, "F1", "isolated", false), "S1");
  fake.event("Runtime.executionContextCreated", context(2, "F1", "u-main", true), "S1");
  fake.event("Runtime.executionContextCreated", context(3, "F2", "u-frame", true), "S1");
  fake.event("Fetch.requestPaused", paused("r1", "F1"), "S1");
  fake.event("Fetch.requestPaused", paused("r2", "F2"), "S1");
  fake.event("Fetch.requestPaused", paused("r3", "F9"), "S1");
  fake.event("Runtime.executionContextDestroyed", {{"executionContextId", 3}}, "S1");
  settle(*engine);

  ASSERT_EQ(client.requests.size(), 3u);
  EXPECT_EQ(client.requests[0].sender, (ScriptContext{"S1", "u-main"}));
  EXPECT_EQ(client.requests[1].sender, (ScriptContext{"S1", "u-frame"}));
  EXPECT_EQ(client.requests[2].sender, ScriptContext{});
  EXPECT_TRUE(page->has_context(client.requests[0].sender));
  EXPECT_FALSE(page->has_context(client.requests[1].sender));
  EXPECT_FALSE(page->has_context(client.requests[2].sender));
}

TEST_F(EngineFixture, AnEngineThatEndsUnderAnOpenPageFailed) {
  std::optional<EngineExit> seen;
  engine->set_ended_handler([&](const EngineExit& exit) { seen = exit; });
  fake.hang_up();
  settle(*engine);
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->windows_open);
  EXPECT_TRUE(seen->failed());
  EXPECT_TRUE(client.closed);
}

TEST_F(EngineFixture, AnEngineThatEndsAfterItsLastPageClosedDidNotFail) {
  std::optional<EngineExit> seen;
  engine->set_ended_handler([&](const EngineExit& exit) { seen = exit; });
  fake.event("Target.detachedFromTarget", {{"sessionId", "S1"}, {"targetId", "T1"}});
  settle(*engine);
  EXPECT_TRUE(client.closed);
  fake.hang_up();
  settle(*engine);
  ASSERT_TRUE(seen.has_value());
  EXPECT_FALSE(seen->windows_open);
  EXPECT_FALSE(seen->failed());
}

// ---- the fast readers agree with the full ones ----------------------------------------------

std::vector<std::pair<std::string, std::string>> corpus() {
  std::ifstream in(std::filesystem::path(QV_TEST_DATA_DIR) / "webview_engine_events.txt");
  std::vector<std::pair<std::string, std::string>> events;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    auto tab = line.find('\t');
    events.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return events;
}

void expect_same_reading(std::string_view method, std::string_view params) {
  Json parsed = Json::parse(params);
  if (method == "Fetch.requestPaused") {
    if (auto fast = scan_request_paused(params)) EXPECT_EQ(*fast, read_request_paused(parsed)) << params;
  } else {
    if (auto fast = scan_binding_called(params)) EXPECT_EQ(fast, read_binding_called(parsed)) << params;
  }
}

TEST(EventReaders, FastAndFullAgreeOnEveryMessageARealEngineSent) {
  auto events = corpus();
  ASSERT_GT(events.size(), 50u);
  for (const auto& [method, params] : events) {
    // Every real message has the common shape, so the fast reader takes it.
    const bool fast = method == "Fetch.requestPaused" ? scan_request_paused(params).has_value()
                                                      : scan_binding_called(params).has_value();
    EXPECT_TRUE(fast) << params;
    expect_same_reading(method, params);
  }
}

TEST(EventReaders, ShapesTheFastReaderLeavesToTheFullOne) {
  const std::string_view requests[] = {
      R"({"requestId":"a","request":{"method":"GET","url":"u","headers":{"X":1}}})",  // a header not a text
      R"({"requestId":"a","request":{"method":"GET","method":"POST","url":"u"}})",    // a member twice
      R"({"requestId":"a","request":{"headers":{"b":"1","a":"2","b":"3"}}})",         // a header twice
      R"({"requestId":7,"request":{}})",                                              // an id not a text
      R"({"requestId":"a"})",                                                         // no request
      R"({"requestId":"a","request":{"hasPostData":1}})",                             // not a boolean
  };
  for (auto params : requests) EXPECT_FALSE(scan_request_paused(params).has_value()) << params;
  const std::string_view calls[] = {
      R"({"name":"n","payload":"p","executionContextId":1.5})",
      R"({"name":"n","payload":"p"})",
      R"({"name":"n","payload":{},"executionContextId":1})",
      R"({"name":"n","name":"m","payload":"p","executionContextId":1})",
  };
  for (auto params : calls) EXPECT_FALSE(scan_binding_called(params).has_value()) << params;

  // What the fast reader takes it reads as the full one does, escapes, order and bodies included.
  const std::string_view taken[] = {
      R"({"requestId":"a\u0041","request":{"method":"POST","url":"http://ipc.localhost/x","headers":{"b":"\"q\"","a":"\u00e9"},"hasPostData":true,"postDataEntries":[{"bytes":"eyJ9"},{"bytes":"YQ=="}]},"frameId":"f"})",
      R"({"requestId":"a","request":{"method":"POST","url":"u","headers":{},"hasPostData":true}})",
      R"({"name":"__qvWebviewPostMessage","payload":"{\"cmd\":\"\\u2028\"}","executionContextId":4294967296})",
  };
  for (auto params : taken) {
    const bool fast = params.find("\"name\"") != std::string_view::npos ? scan_binding_called(params).has_value()
                                                                        : scan_request_paused(params).has_value();
    EXPECT_TRUE(fast) << params;
    expect_same_reading(
        params.find("\"name\"") != std::string_view::npos ? "Runtime.bindingCalled" : "Fetch.requestPaused", params);
  }
}

}  // namespace
}  // namespace qv::webview
