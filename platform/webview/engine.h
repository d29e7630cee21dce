#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/webview/devtools.h"
#include "platform/webview/launch.h"

// The web engine layer: one engine process driven over its debugging pipe, and the web views
// (page targets) it shows. Everything here runs on the thread that started the engine (the
// program's main thread); nothing in this layer knows about the program.
namespace qv::webview {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Names one paused request; answered at most once through WebView::respond.
struct RequestToken {
  std::string session;
  std::string request_id;
};

// The execution context (a document or frame of a page) that posted a message: replies to the
// message are evaluated there, and nowhere else.
struct ScriptContext {
  std::string session;
  std::string unique_id;  // the engine's system-unique id of the context
};

// A request that the page made to an intercepted URL, held until it is answered.
struct Request {
  RequestToken token;
  std::string method;
  std::string url;
  Headers headers;   // as the engine sent them; names in the engine's spelling
  std::string body;  // the request's bytes (empty when it has none)
};

struct Response {
  int status = 200;
  std::string reason;  // "OK"; empty lets the engine pick the standard phrase
  Headers headers;
  std::string body;
};

enum class WindowState { normal, minimized, maximized, fullscreen };

// The engine window's outer rectangle in screen pixels and its state.
struct WindowBounds {
  int left = 0, top = 0, width = 0, height = 0;
  WindowState state = WindowState::normal;
};

class WebView;

// What a web view reports. Called on the engine's thread.
class WebViewClient {
 public:
  virtual ~WebViewClient() = default;
  // A request to an intercepted URL. Answer it through view.respond(request.token, ...), now
  // or later; a request never answered stays pending in the page.
  virtual void on_request(WebView& view, Request request) = 0;
  // A text that a document posted through window.ipc.postMessage, with the URL that the
  // engine committed for the posting frame and the context that posted it (see evaluate_in).
  // Both views hold until the client next calls into the engine (which may handle other input
  // meanwhile): copy what is kept beyond that.
  virtual void on_message(WebView& view, std::string_view text, std::string_view sender_url,
                          const ScriptContext& sender) = 0;
  // The main frame committed a new document: whatever the previous document set up with the
  // client (listeners, callbacks) is gone with it.
  virtual void on_document(WebView&) {}
  // The page opened a script dialog ("alert", "confirm", "prompt" or "beforeunload"). The engine
  // shows it to the user unless the client answers it through view.answer_dialog.
  virtual void on_dialog(WebView&, std::string_view /*type*/) {}
  // The view's page is gone (its window was closed, or the engine ended).
  virtual void on_closed(WebView& view) = 0;
};

struct WebViewSettings {
  // Scripts run at the creation of every document, in order, after the layer's own script
  // that defines window.ipc.
  std::vector<std::string> document_scripts;
  // Where the first navigation goes, exactly as given.
  std::string start_url;
  WebViewClient* client = nullptr;
};

// How the engine process ended.
struct EngineExit {
  int exit_code = 0;   // when it exited
  int signal = 0;      // when a signal ended it (a crash)
  // Whether a web view was still open when it ended: the engine went away under the program
  // (a lost display, a kill), rather than after its last window was closed.
  bool windows_open = false;
  bool crashed() const { return signal != 0; }
  // Whether the end is a failure: a crash, an exit code other than 0, or open windows lost.
  bool failed() const { return crashed() || exit_code != 0 || windows_open; }
  std::string describe() const;
};

class Engine;

// One page of the engine, shown in its own window.
class WebView {
 public:
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Answers a held request. Must run on the engine's thread.
  void respond(const RequestToken& token, const Response& response);
  // Fails a held request at the engine (the page sees a network error), as for a request the
  // client will never answer.
  void fail(const RequestToken& token);
  // Runs a script in the page's main frame; its result is not awaited.
  void evaluate(std::string_view script);
  // Runs a script in the given context (a message's sender); nothing runs when that context
  // is gone, such as after its frame navigated.
  void evaluate_in(const ScriptContext& context, std::string_view script);
  // Window placement, through the engine's own window. These wait for the engine's answer.
  std::expected<WindowBounds, EngineError> window_bounds(
      std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::expected<void, EngineError> set_window_bounds(int left, int top, int width, int height);
  std::expected<void, EngineError> set_window_state(WindowState state);
  // Sends a protocol command in this view's session and waits for its answer (other engine input
  // is handled meanwhile), at most `limit`: the window queries that the calls above do not cover.
  std::expected<Json, EngineError> send_command(std::string_view method, Json params,
                                                std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Answers the dialog that the page has open (accept: OK, or leave the page).
  void answer_dialog(bool accept);
  // Asks the engine to close the page and its window; on_closed follows.
  void close();

  bool closed() const { return closed_; }
  const std::string& target_id() const { return target_id_; }

 private:
  friend class Engine;
  WebView(Engine& engine, std::string target_id, std::string session, WebViewSettings settings)
      : engine_(engine), target_id_(std::move(target_id)), session_(std::move(session)),
        settings_(std::move(settings)) {}
  std::expected<int, EngineError> window_id();

  Engine& engine_;
  std::string target_id_;
  std::string session_;
  WebViewSettings settings_;
  bool closed_ = false;
  // The blank page the window opened with is dropped from the history once the start page
  // commits, so that the start page is the first entry, as if the view had opened on it.
  bool blank_in_history_ = true;
  bool resetting_history_ = false;
};

class Engine {
 public:
  // Finds, checks and starts the engine, and waits until its pipe answers. A missing or too
  // old engine is the runtime-missing error; an engine that cannot open a window, or ends
  // before it answers, fails with a report in plain words.
  // Every target the engine makes is attached: the program's pages (and their frames in other
  // processes) get what create_web_view installs; every other page, frame and worker runs
  // without a bridge, and its requests to `options.local_urls` are refused. A page the program
  // did not ask for and no page opened is closed.
  static std::expected<std::unique_ptr<Engine>, EngineError> start(const EnvironmentOptions& options);
  ~Engine();  // asks the engine to close, then ends it

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One descriptor to wait on for input (poll for POLLIN); then call process().
  int fd() const { return epoll_; }
  // Handles everything the engine has sent so far, without blocking.
  void process();

  // Makes a web view: the first is the engine's own app window; later ones open new windows.
  // Everything is installed before the page runs any script; then the view navigates to the
  // start URL. Waits (handling other engine input) until the installation is answered.
  std::expected<WebView*, EngineError> create_web_view(WebViewSettings settings);

  // Called once when the engine process has ended, after every view's on_closed.
  void set_ended_handler(std::function<void(const EngineExit&)> handler) { on_ended_ = std::move(handler); }
  bool ended() const { return ended_; }

  // The engine's process id (for tests and benchmarks).
  pid_t pid() const { return process_.pid; }

 private:
  friend class WebView;
  struct Session;

  explicit Engine(EngineProcess process);

  using Clock = std::chrono::steady_clock;
  // Handles input until `done()` holds, the engine ends or the time runs out.
  bool pump_until(const std::function<bool()>& done, Clock::duration limit);
  std::expected<Json, EngineError> call(std::string_view method, Json params, std::string_view session = {},
                                        Clock::duration limit = std::chrono::seconds(30));
  void on_event_text(std::string_view method, std::string_view params, std::string_view session);
  void on_event(std::string_view method, const Json& params, std::string_view session);
  void on_attached(const Json& params, std::string_view parent_session);
  void install(Session& session, std::function<void(std::expected<void, EngineError>)> done);
  bool on_request_paused(std::string_view session_id, std::string_view params);
  void on_request_paused(Session& session, const Json& params);
  void take_request(Session& session, Request request, bool complete);
  bool on_binding_called(std::string_view session_id, std::string_view params);
  void on_binding_called(Session& session, const Json& params);
  void deliver_message(Session& session, std::string_view binding, long context, std::string_view payload);
  void fail_request(std::string_view session, std::string_view request_id);
  void close_view(WebView& view);
  void drop_blank_from_history(Session& session);
  void drain_log();
  void finish();
  EngineError failure_before_use() const;

  EngineProcess process_;
  int epoll_ = -1;
  int pidfd_ = -1;
  DevToolsConnection connection_;
  std::string log_;  // the engine's last words, for telling why it ended
  bool ended_ = false;
  EngineExit exit_;
  // Looked up by the session id of every event, without making a string of it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::unique_ptr<Session>, TextHash, std::equal_to<>> sessions_;
  Json local_patterns_ = Json::array();       // Fetch patterns of the local hosts, for every target
  int pages_expected_ = 1;                    // top-level pages asked for: the app window, then createTarget
  std::deque<std::string> unclaimed_pages_;  // sessions of those pages, paused until claimed
  std::vector<std::unique_ptr<WebView>> views_;
  std::function<void(const EngineExit&)> on_ended_;
};

}  // namespace qv::webview
