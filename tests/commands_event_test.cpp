/*
 * Tests the event command set. listen records a listener in the calling view's page and replies
 * with its id; emit and emit_to send one script to each view that has matching listeners; unlisten
 * drops a listener only for the view that made it. A view keeps its listeners only while it lives,
 * and unlisten_all clears them too. The fixture's call returns "<declined>" or the one reply as
 * "ok:" or "error:" JSON, and listen reads the id back from its ok reply.
 */
#include "shell/commands/event.h"

#include <gtest/gtest.h>

#include "commands_support.h"

namespace qv::shell::commands {
namespace {

using nlohmann::json;
using test::CapturedReply;
using test::RecordingWebView;

// The shared state serves both the command set and the direct emit, emit_to and unlisten_all
// calls, so both paths see the same listeners. main and other are two views, each labelled with
// its own name.
struct EventSetTest : ::testing::Test {
  std::shared_ptr<EventSet> state = std::make_shared<EventSet>();
  EventSet& events = *state;
  const bridge::CommandSet set = event_command_set(state);
  std::shared_ptr<RecordingWebView> main = std::make_shared<RecordingWebView>("main", "main");
  std::shared_ptr<RecordingWebView> other = std::make_shared<RecordingWebView>("other", "other");

  std::string call(const std::shared_ptr<RecordingWebView>& webview, std::string command, bridge::IpcBody body) {
    auto sink = std::make_shared<CapturedReply>();
    const bool taken = set.handle(test::make_call(webview, command, std::move(body), sink));
    if (!taken) return "<declined>";
    EXPECT_EQ(sink->count, 1);
    return test::describe(*sink);
  }
  // listen replies with the new event id as a plain number, which is parsed from the text after
  // "ok:".
  std::uint32_t listen(const std::shared_ptr<RecordingWebView>& webview, std::string event, json target,
                       std::uint32_t handler) {
    const std::string reply = call(webview, "listen", json{{"event", event}, {"target", target}, {"handler", handler}});
    EXPECT_TRUE(reply.starts_with("ok:")) << reply;
    return static_cast<std::uint32_t>(std::stoul(reply.substr(3)));
  }
};

// Builds a target as JSON; Any carries no label, and every other kind carries one.
json target(std::string kind, std::string label = "") {
  json t{{"kind", kind}};
  if (kind != "Any") t["label"] = label;
  return t;
}

TEST_F(EventSetTest, ListenRecordsTheListenerInThePageAndEmitDeliversIt) {
  const std::uint32_t id = listen(main, "app:ready", target("Any"), 77);
  ASSERT_EQ(main->scripts().size(), 1u);
  // The page record is exactly what listen_script makes from the same event, target, handler and
  // id, and it defines the entry as configurable so unlisten can delete it.
  EXPECT_EQ(main->scripts()[0], listen_script("app:ready", EventTarget::any(), 77, id));
  EXPECT_NE(main->scripts()[0].find("Object.defineProperty(listeners[event], " + std::to_string(id) +
                                    ", { value: { target: {\"kind\":\"Any\"}, handlerId: 77 }, configurable: true })"),
            std::string::npos)
      << main->scripts()[0];

  EXPECT_EQ(call(main, "emit", json{{"event", "app:ready"}, {"payload", {{"n", 1}}}}), "ok:null");
  ASSERT_EQ(main->scripts().size(), 2u);
  // Delivery calls the page's listeners function with the event name, its payload as JSON and the
  // list of matching listener ids.
  EXPECT_EQ(main->scripts()[1],
            "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
            "fn({event: 'app:ready', payload: {\"n\":1}}, [" +
                std::to_string(id) + "]) })()");
}

TEST_F(EventSetTest, EmitWithoutPayloadDeliversNullAndReachesEveryWebViewOnce) {
  // a and c are in main and b is in other; the listener on "unrelated" must not be delivered.
  const auto a = listen(main, "e", target("Any"), 1);
  const auto b = listen(other, "e", target("Window", "other"), 2);
  const auto c = listen(main, "e", target("Webview", "main"), 3);
  listen(main, "unrelated", target("Any"), 4);
  const std::size_t main_before = main->scripts().size(), other_before = other->scripts().size();

  // Emitting from other still reaches main: each view gets one script listing all of its matching
  // ids, so main's script lists a and c together.
  EXPECT_EQ(call(other, "emit", json{{"event", "e"}}), "ok:null");
  ASSERT_EQ(main->scripts().size(), main_before + 1);
  EXPECT_NE(main->scripts().back().find("payload: null}, [" + std::to_string(a) + "," + std::to_string(c) + "]"),
            std::string::npos)
      << main->scripts().back();
  ASSERT_EQ(other->scripts().size(), other_before + 1);
  EXPECT_NE(other->scripts().back().find("[" + std::to_string(b) + "]"), std::string::npos);
}

// As the cases show, Any on either side matches everything. Window and Webview need the same kind
// and label, while WebviewWindow matches either kind. AnyLabel on either side matches any kind
// with the same label.
TEST(EventTargets, Matching) {
  struct Case {
    EventTarget listener, emitted;
    bool matches;
  };
  using K = EventTarget::Kind;
  const Case cases[] = {
      {{K::any, ""}, {K::window, "main"}, true},
      {{K::window, "main"}, {K::any, ""}, true},
      {{K::window, "main"}, {K::window, "main"}, true},
      {{K::window, "main"}, {K::window, "other"}, false},
      {{K::window, "main"}, {K::webview, "main"}, false},
      {{K::webview_window, "main"}, {K::webview, "main"}, true},
      {{K::window, "main"}, {K::webview_window, "main"}, true},
      {{K::any_label, "main"}, {K::webview, "main"}, true},
      {{K::webview, "main"}, {K::any_label, "main"}, true},
      {{K::any_label, "main"}, {K::any_label, "x"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(target_matches(c.listener, c.emitted), c.matches)
        << c.listener.to_json().dump() << " hears " << c.emitted.to_json().dump();
  }
}

TEST_F(EventSetTest, EmitToReachesOnlyMatchingListeners) {
  // Three listeners: Window main in main, Any in other, and Window other in other.
  listen(main, "shell://close-requested", target("Window", "main"), 1);
  const auto any = listen(other, "shell://close-requested", target("Any"), 2);
  listen(other, "shell://close-requested", target("Window", "other"), 3);
  const std::size_t main_before = main->scripts().size(), other_before = other->scripts().size();

  // Emitting to Window main reaches main's Window main listener and other's Any listener, but not
  // other's Window other listener.
  EXPECT_EQ(call(main, "emit_to",
                 json{{"target", target("Window", "main")}, {"event", "shell://close-requested"}, {"payload", 5}}),
            "ok:null");
  EXPECT_EQ(main->scripts().size(), main_before + 1);
  ASSERT_EQ(other->scripts().size(), other_before + 1);
  EXPECT_NE(other->scripts().back().find("[" + std::to_string(any) + "]"), std::string::npos)
      << other->scripts().back();

  // has_listener asks whether any listener of the event would hear the given target.
  EXPECT_TRUE(events.has_listener("shell://close-requested", EventTarget::window("main")));
  EXPECT_FALSE(events.has_listener("shell://resize", EventTarget::window("main")));

  // The shell's own emit takes the same road.
  events.emit_to(EventTarget::window("other"), "shell://close-requested", "null");
  // Window other matches both listeners in other, which get one script between them; main gets
  // nothing.
  EXPECT_EQ(other->scripts().size(), other_before + 2);
  EXPECT_EQ(main->scripts().size(), main_before + 1);
}

TEST_F(EventSetTest, UnlistenStopsDeliveryAndRemovesThePageRecord) {
  const auto id = listen(main, "e", target("Any"), 9);
  // unlisten takes the id that listen returned, and the page record is removed with
  // unlisten_script.
  EXPECT_EQ(call(main, "unlisten", json{{"event", "e"}, {"eventId", id}}), "ok:null");
  EXPECT_EQ(main->scripts().back(), unlisten_script("e", id));
  EXPECT_NE(main->scripts().back().find("delete entry[" + std::to_string(id) + "]"), std::string::npos);
  const auto before = main->scripts().size();
  events.emit("e", "1");
  // After unlisten, emit sends nothing to the view.
  EXPECT_EQ(main->scripts().size(), before);
  EXPECT_FALSE(events.has_listener("e", EventTarget::any()));
}

TEST_F(EventSetTest, GoneWebViewsAndReloadedDocumentsLoseTheirListeners) {
  auto gone = std::make_shared<RecordingWebView>("gone", "gone");
  listen(gone, "e", target("Any"), 1);
  // Dropping the last reference to the view is enough to lose its listeners; no unlisten is
  // needed.
  gone.reset();
  EXPECT_FALSE(events.has_listener("e", EventTarget::any()));

  listen(main, "e", target("Any"), 2);
  // unlisten_all clears every listener of the given view.
  events.unlisten_all(*main);
  EXPECT_FALSE(events.has_listener("e", EventTarget::any()));
}

// Two documents of one window (a page and a frame in it) are two views: each listener's record,
// its events and its removal stay with the view that listened.
TEST_F(EventSetTest, ListenersBelongToTheViewThatListened) {
  // frame has the same labels as main but is a separate view object.
  auto frame = std::make_shared<RecordingWebView>("main", "main");
  const auto id = listen(frame, "e", target("Any"), 5);
  EXPECT_TRUE(main->scripts().empty()) << "the record went to another document";
  ASSERT_EQ(frame->scripts().size(), 1u);

  events.emit("e", "1");
  EXPECT_TRUE(main->scripts().empty()) << "the event went to another document";
  ASSERT_EQ(frame->scripts().size(), 2u);
  EXPECT_NE(frame->scripts()[1].find("[" + std::to_string(id) + "]"), std::string::npos);

  // Another document cannot take the listener away by its number.
  EXPECT_EQ(call(main, "unlisten", json{{"event", "e"}, {"eventId", id}}), "ok:null");
  events.emit("e", "2");
  EXPECT_EQ(frame->scripts().size(), 3u);
  EXPECT_TRUE(events.has_listener("e", EventTarget::any()));

  // A document that is gone gets nothing.
  frame.reset();
  // With frame gone, the emit reaches no view and the listener is no longer counted.
  events.emit("e", "3");
  EXPECT_FALSE(events.has_listener("e", EventTarget::any()));
}

TEST_F(EventSetTest, ArgumentErrors) {
  struct Case {
    std::string command;
    bridge::IpcBody body;
    std::string error;
  };
  // Event names allow only alphanumerics, '-', '/', ':' and '_', so a quote or a space is refused.
  const std::string bad_name = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  // Handler ids must fit a u32: -1 and 4294967296 (2^32) are out of range, and a numeric string
  // has the wrong type. A bytes body fails for emit because emit needs a keyed value.
  const Case cases[] = {
      {"listen", json::object(),
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"listen", json{{"event", "a'b"}, {"target", target("Any")}, {"handler", 1}},
       "invalid args `event` for command `listen`: " + bad_name},
      {"listen", json{{"event", "a b"}, {"target", target("Any")}, {"handler", 1}},
       "invalid args `event` for command `listen`: " + bad_name},
      {"listen", json{{"event", "e"}, {"handler", 1}},
       "invalid args `target` for command `listen`: command listen missing required key target"},
      {"listen", json{{"event", "e"}, {"target", {{"kind", "Tray"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: unknown variant `Tray`, expected one of `Any`, `AnyLabel`, "
       "`Window`, `Webview`, `WebviewWindow`"},
      {"listen", json{{"event", "e"}, {"target", {{"kind", "Window"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `label`"},
      {"listen", json{{"event", "e"}, {"target", "main"}, {"handler", 1}},
       "invalid args `target` for command `listen`: invalid type: string \"main\", expected an event target"},
      {"listen", json{{"event", "e"}, {"target", target("Any")}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"listen", json{{"event", "e"}, {"target", target("Any")}, {"handler", 4294967296}},
       "invalid args `handler` for command `listen`: invalid value: integer `4294967296`, expected u32"},
      {"listen", json{{"event", "e"}, {"target", target("Any")}, {"handler", "1"}},
       "invalid args `handler` for command `listen`: invalid type: string \"1\", expected u32"},
      {"unlisten", json{{"event", "e"}},
       "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId"},
      {"emit", bridge::RawBytes{"x"},
       "invalid args `event` for command `emit`: command emit expected a value for key event but the IPC call used "
       "a bytes payload"},
      {"emit", json{{"event", 5}},
       "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string"},
      {"emit_to", json{{"event", "e"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(main, c.command, c.body), "error:" + json(c.error).dump()) << c.command;
  }
  // None of the refused calls ran a script in the page.
  EXPECT_TRUE(main->scripts().empty()) << "no script runs for a refused call";
}

TEST_F(EventSetTest, UnknownCommandsAreDeclined) {
  EXPECT_EQ(call(main, "listen_all", json::object()), "<declined>");
  // An empty command name is declined as well.
  EXPECT_EQ(call(main, "", json::object()), "<declined>");
}

TEST(EventSetScript, TheSetRegistersAsEventWithItsPageScript) {
  const bridge::CommandSet set = event_command_set(std::make_shared<EventSet>());
  EXPECT_EQ(set.name, "event");
  // The page script defines the event plugin's internals object.
  ASSERT_TRUE(set.page_script.has_value());
  EXPECT_NE(set.page_script->find("'__SHELL_EVENT_PLUGIN_INTERNALS__'"), std::string::npos);
}

}  // namespace
}  // namespace qv::shell::commands
