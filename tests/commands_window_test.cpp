// The window and web-view command sets over a fake native window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands_support.h"
#include "shell/commands/webview.h"
#include "shell/commands/window.h"
#include "window_fake_native.h"

namespace {

using namespace qv::shell;
using nlohmann::json;
using qv::test::CapturedReply;
using qv::test::FakeNativeWindow;
using window::WindowState;

// A window set and a web-view set share one Windows registry, which holds a single record labelled
// main over a FakeNativeWindow. Work passed to defer is queued, not run, so replies arrive only
// through run_deferred. Emitted events are logged as text, and listens answers from the listening
// list for main only. last_closed counts calls of the callback given to Windows, which the close
// tests see fire once when the only window is destroyed.
struct Fixture {
  std::vector<std::function<void()>> deferred;
  std::vector<std::string> emitted;    // "<label> <event> <payload>"
  std::vector<std::string> listening;  // events the page listens to on "main"
  int last_closed = 0;
  std::shared_ptr<FakeNativeWindow> native = std::make_shared<FakeNativeWindow>();
  std::shared_ptr<window::Windows> windows;
  std::shared_ptr<window::WindowRecord> record;
  std::shared_ptr<qv::test::RecordingWebView> page = std::make_shared<qv::test::RecordingWebView>();
  commands::Defer defer = [this](std::function<void()> work) { deferred.push_back(std::move(work)); };
  bridge::CommandSet window_set;
  bridge::CommandSet webview_set;

  Fixture() {
    window::WindowEventSink sink;
    sink.listens = [this](std::string_view event, std::string_view label) {
      return label == "main" && std::find(listening.begin(), listening.end(), event) != listening.end();
    };
    sink.emit = [this](std::string_view label, std::string_view event, std::string_view payload) {
      emitted.push_back(std::string(label) + " " + std::string(event) + " " + std::string(payload));
    };
    windows = std::make_shared<window::Windows>(sink, [this] { ++last_closed; });
    // native->now holds the metrics the fake reports. Fields set on the record, such as decorated
    // false, are answered from the definition.
    native->now = qv::test::sample_metrics();
    record = std::make_shared<window::WindowRecord>();
    record->label = "main";
    record->webview_label = "main";
    record->title = "Quillvane";
    record->decorated = false;
    record->native = native;
    windows->add(record);
    window_set = commands::window_command_set(windows, defer);
    webview_set = commands::webview_command_set(windows, defer);
  }

  // The queue is moved out before it runs, so work queued by deferred work waits for the next run
  // and does not disturb this loop.
  void run_deferred() {
    auto work = std::move(deferred);
    deferred.clear();
    for (auto& w : work) w();
  }

  // Sends the call, runs the deferred work and returns the reply, or "declined".
  std::string call(std::string command, json args = json::object(), bool webview_set_call = false) {
    auto sink = std::make_shared<CapturedReply>();
    auto c = qv::test::make_call(page, std::move(command), std::move(args), sink);
    // handle returns false for a command the set does not know, and then no reply is expected.
    bool taken = webview_set_call ? webview_set.handle(std::move(c)) : window_set.handle(std::move(c));
    if (!taken) return "declined";
    run_deferred();
    EXPECT_EQ(sink->count, 1);
    return qv::test::describe(*sink);
  }
};

TEST(WindowSet, QueriesAnswerFromTheDefinitionAndTheNativeWindow) {
  Fixture f;
  // Each query goes to main and is compared with the fake's sample metrics. Commands with no
  // backing on this platform reply with an error that names the command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"scale_factor", "ok:1.0"},
      {"inner_position", R"(ok:{"x":300,"y":140})"},
      {"outer_position", R"(ok:{"x":300,"y":100})"},
      {"inner_size", R"(ok:{"height":840,"width":1320})"},
      {"outer_size", R"(ok:{"height":880,"width":1320})"},
      {"is_fullscreen", "ok:false"},
      {"is_minimized", "ok:false"},
      {"is_maximized", "ok:false"},
      {"is_focused", "ok:true"},
      {"is_decorated", "ok:false"},
      {"is_resizable", "ok:true"},
      {"is_maximizable", "ok:true"},
      {"is_minimizable", "ok:true"},
      {"is_closable", "ok:true"},
      {"is_visible", "ok:true"},
      {"is_enabled", "ok:true"},
      {"is_always_on_top", "ok:false"},
      {"title", R"(ok:"Quillvane")"},
      {"theme", R"(ok:"light")"},
      {"get_all_windows", R"(ok:["main"])"},
      {"activity_name", R"(error:"`activity_name` is not available on this platform")"},
      {"scene_identifier", R"(error:"`scene_identifier` is not available on this platform")"},
      {"cursor_position", R"(error:"`cursor_position` is not available on this platform")"},
  };
  for (const auto& [command, want] : cases) EXPECT_EQ(f.call(command, {{"label", "main"}}), want) << command;
  // Changing the fake's current values changes the answers, so theme and is_maximized ask the
  // native window on each call.
  f.native->now.theme = window::ThemeKind::dark;
  f.native->now.state = WindowState::maximized;
  EXPECT_EQ(f.call("theme"), R"(ok:"dark")");
  EXPECT_EQ(f.call("is_maximized"), "ok:true");
}

TEST(WindowSet, MonitorQueriesGiveTheMonitorObject) {
  Fixture f;
  const std::string monitor =
      R"({"name":null,"position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1080,"width":1920},)"
      R"("workArea":{"position":{"x":0,"y":0},"size":{"height":1040,"width":1920}}})";
  EXPECT_EQ(f.call("current_monitor"), "ok:" + monitor);
  EXPECT_EQ(f.call("primary_monitor"), "ok:" + monitor);
  EXPECT_EQ(f.call("available_monitors"), "ok:[" + monitor + "]");
  // A point matches a monitor when it lies inside its bounds. x 1919 is inside the 1920-wide
  // monitor at 0, x 1920 is not, and a fractional y is accepted as f64.
  EXPECT_EQ(f.call("monitor_from_point", {{"x", 1919}, {"y", 0.5}}), "ok:" + monitor);
  EXPECT_EQ(f.call("monitor_from_point", {{"x", 1920}, {"y", 10}}), "ok:null");
  EXPECT_EQ(f.call("monitor_from_point", {{"x", "1"}, {"y", 10}}),
            R"(error:"invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64")");
  EXPECT_EQ(
      f.call("monitor_from_point", {{"x", 1}}),
      R"(error:"invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y")");
}

TEST(WindowSet, MonitorQueriesWithoutWindowsFindNone) {
  Fixture f;
  // window_gone removes the only record, so there is no current monitor and the monitor and window
  // lists are empty.
  f.windows->window_gone("main");
  EXPECT_EQ(f.call("current_monitor"), "ok:null");
  EXPECT_EQ(f.call("available_monitors"), "ok:[]");
  EXPECT_EQ(f.call("get_all_windows"), "ok:[]");
}

TEST(WindowSet, ActionsChangeTheWindowState) {
  Fixture f;
  // The fake records, in order, each state it is asked to take.
  EXPECT_EQ(f.call("minimize", {{"label", "main"}}), "ok:null");
  EXPECT_EQ(f.call("toggle_maximize", {{"label", "main"}}), "ok:null");
  EXPECT_EQ(f.call("internal_toggle_maximize", {{"label", "main"}}), "ok:null");
  EXPECT_EQ(f.native->states,
            (std::vector<WindowState>{WindowState::minimized, WindowState::maximized, WindowState::normal}));

  // The page's drag only starts a move the system does not make here: accepted, nothing changes.
  EXPECT_EQ(f.call("start_dragging", {{"label", "main"}}), "ok:null");
  EXPECT_EQ(f.native->states.size(), 3u);
  EXPECT_TRUE(f.native->bounds.empty());
}

TEST(WindowSet, MaximiseToggleHonoursTheWindowSettings) {
  Fixture f;
  // With resizable false, internal_toggle_maximize does nothing while toggle_maximize still
  // maximizes. With maximizable false, only the step back up to maximized is skipped.
  f.record->resizable = false;
  EXPECT_EQ(f.call("internal_toggle_maximize"), "ok:null");
  EXPECT_TRUE(f.native->states.empty());  // a fixed-size window is not maximised by a double press
  EXPECT_EQ(f.call("toggle_maximize"), "ok:null");
  EXPECT_EQ(f.native->states, std::vector<WindowState>{WindowState::maximized});
  f.record->maximizable = false;
  EXPECT_EQ(f.call("toggle_maximize"), "ok:null");  // a maximised window may always be restored
  EXPECT_EQ(f.call("toggle_maximize"), "ok:null");  // but not maximised again
  EXPECT_EQ(f.native->states, (std::vector<WindowState>{WindowState::maximized, WindowState::normal}));
}

TEST(WindowSet, LabelsAndFailures) {
  Fixture f;
  // An unknown label is a not-found error, and a label of the wrong type fails argument parsing.
  EXPECT_EQ(f.call("title", {{"label", "other"}}), R"(error:"window `other` not found")");
  EXPECT_EQ(f.call("title", {{"label", 5}}),
            R"(error:"invalid args `label` for command `title`: invalid type: integer `5`, expected a string")");
  EXPECT_EQ(f.call("title"), R"(ok:"Quillvane")");  // no label: the calling window
  // With the fake's failure set, calls that need the native window reply with that text as the
  // error, while queries answered from the record still succeed.
  f.native->failure = "the web engine has ended";
  EXPECT_EQ(f.call("inner_size"), R"(error:"the web engine has ended")");
  EXPECT_EQ(f.call("minimize"), R"(error:"the web engine has ended")");
  EXPECT_EQ(f.call("is_decorated"), "ok:false");  // answered from the definition
}

TEST(WindowSet, AWindowWithoutNativeSideRefusesActionsInsteadOfCrashing) {
  Fixture f;
  // Without a native window, each command that needs one replies with the same error, while
  // record-only queries such as title still answer.
  f.record->native = nullptr;
  for (const char* command : {"minimize", "toggle_maximize", "internal_toggle_maximize", "is_maximized"})
    EXPECT_EQ(f.call(command), R"(error:"the window has no native side")") << command;
  EXPECT_EQ(f.call("title"), R"(ok:"Quillvane")");
}

TEST(WindowSet, RepliesComeFromDeferredWorkAndUnknownCommandsAreDeclined) {
  Fixture f;
  auto sink = std::make_shared<CapturedReply>();
  // handle only queues the work through defer, and the reply comes when the queue runs. Commands
  // the set does not register are declined.
  EXPECT_TRUE(f.window_set.handle(qv::test::make_call(f.page, "inner_size", json::object(), sink)));
  EXPECT_EQ(sink->count, 0);  // nothing touches the engine inside the handler
  f.run_deferred();
  EXPECT_EQ(sink->count, 1);

  for (const char* command : {"set_title", "destroy", "maximize", "create", "start_resize_dragging"})
    EXPECT_EQ(f.call(command), "declined") << command;
}

TEST(WindowSet, CloseWithoutListenerDestroysTheWindowAndEndsTheRun) {
  Fixture f;
  EXPECT_EQ(f.call("close", {{"label", "main"}}), "ok:null");
  EXPECT_EQ(f.native->destroyed, 1);
  EXPECT_TRUE(f.windows->empty());
  EXPECT_EQ(f.emitted, std::vector<std::string>{"main shell://destroyed null"});
  EXPECT_EQ(f.last_closed, 1);
  // The engine's notice that the window went away afterwards changes nothing.
  f.windows->window_gone("main");
  EXPECT_EQ(f.last_closed, 1);
  EXPECT_EQ(f.emitted.size(), 1u);
  EXPECT_EQ(f.call("close", {{"label", "main"}}), R"(error:"window `main` not found")");
}

TEST(WindowSet, CloseWithListenerOnlyTellsThePage) {
  Fixture f;
  // With a listener, close only emits close-requested and leaves the window. listens is asked
  // again on each close, so clearing the list lets the next close go through.
  f.listening = {"shell://close-requested"};
  EXPECT_EQ(f.call("close"), "ok:null");
  EXPECT_EQ(f.native->destroyed, 0);
  EXPECT_FALSE(f.windows->empty());
  EXPECT_EQ(f.emitted, std::vector<std::string>{"main shell://close-requested null"});
  EXPECT_EQ(f.last_closed, 0);

  // Once the page stops listening, the next request closes.
  f.listening.clear();
  EXPECT_EQ(f.call("close"), "ok:null");
  EXPECT_EQ(f.native->destroyed, 1);
  EXPECT_EQ(f.last_closed, 1);
}

TEST(WindowSet, DragRegionScriptIsFilledForWindows) {
  // Every __TEMPLATE_ placeholder must be filled, with the platform name JSON-encoded. The set
  // carries the script as its page script even when built with null windows and a defer that drops
  // its work.
  const std::string script = commands::drag_region_script();
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find(R"(JSON.parse('"windows"'))"), std::string::npos);
  EXPECT_NE(script.find("data-shell-drag-region"), std::string::npos);
  auto set = commands::window_command_set(nullptr, [](std::function<void()>) {});
  EXPECT_EQ(set.name, "window");
  EXPECT_EQ(set.page_script, script);
}

TEST(WebviewSet, AnswersForTheWindowsWebView) {
  Fixture f;
  // main's web view is reported at 0,0 with the window's inner size; no label means the calling
  // web view, and internal_toggle_devtools replies null.
  EXPECT_EQ(f.call("get_all_webviews", json::object(), true), R"(ok:[{"label":"main","windowLabel":"main"}])");
  EXPECT_EQ(f.call("webview_position", {{"label", "main"}}, true), R"(ok:{"x":0,"y":0})");
  EXPECT_EQ(f.call("webview_size", {{"label", "main"}}, true), R"(ok:{"height":840,"width":1320})");
  EXPECT_EQ(f.call("webview_size", json::object(), true), R"(ok:{"height":840,"width":1320})");
  EXPECT_EQ(f.call("internal_toggle_devtools", {{"label", "main"}}, true), "ok:null");
  EXPECT_EQ(f.call("webview_size", {{"label", "x"}}, true), R"(error:"webview `x` not found")");
  for (const char* command : {"webview_close", "set_webview_size", "create_webview", "reparent"})
    EXPECT_EQ(f.call(command, json::object(), true), "declined") << command;
}

}  // namespace
