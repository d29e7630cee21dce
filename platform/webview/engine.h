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
#include <vector>

#include "platform/webview/devtools.h"
#include "platform/webview/events.h"
#include "platform/webview/launch.h"
#include "platform/webview/page.h"

// The web engine layer: one engine process driven over its debugging pipe, and the pages it
// shows. Everything here runs on the thread that started the engine (the program's main thread);
// nothing in this layer knows about the program.
namespace qv::webview {

// How the engine process ended.
struct EngineExit {
  int exit_code = 0;  // when it exited
  int signal = 0;     // when a signal ended it (a crash)
  // Whether a page was still open when it ended: the engine went away under the program (a
  // lost display, a kill), rather than after its last window was closed.
  bool windows_open = false;
  bool crashed() const { return signal != 0; }
  // Whether the end is a failure: a crash, an exit code other than 0, or open windows lost.
  bool failed() const { return crashed() || exit_code != 0 || windows_open; }
  std::string describe() const;
};

class Engine {
 public:
  // Finds, checks and starts the engine, and waits until its pipe answers. A missing or too
  // old engine is the runtime-missing error; an engine that cannot open a window, or ends
  // before it answers, fails with a report in plain words.
  // Every target the engine makes is attached: the program's pages (and their frames in other
  // processes) get what open_page installs; every other page, frame and worker runs without a
  // bridge, and its requests to `options.local_hosts` are refused. Requests that no target
  // sees (the engine's own prefetch service) find nothing to connect to: the engine resolves
  // those hosts to nothing (see plan_launch). A page the program did not ask for and no page
  // opened is closed.
  // `on_spawned` (optional) runs with the engine's process id as soon as the process exists, before
  // its pipe answers: what the caller prepares for the engine's window then goes beside the
  // engine's own start instead of in front of the first page's navigation.
  static std::expected<std::unique_ptr<Engine>, EngineError> start(const EnvironmentOptions& options,
                                                                   const std::function<void(pid_t)>& on_spawned = {});
  // The same layer over a pair of pipes with no process behind them (the far side speaks the
  // protocol; tests script it). The pipe is the engine: it has ended when the pipe closes.
  static std::unique_ptr<Engine> over_pipes(int to_engine, int from_engine, std::vector<std::string> local_hosts);
  ~Engine();  // asks the engine to close, then ends it

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One descriptor to wait on for input (poll for POLLIN); then call process().
  int fd() const { return epoll_; }
  // Handles everything the engine has sent so far, without blocking.
  void process();

  // Opens a page: the first is the engine's own app window; later ones open new windows.
  // Everything is installed before the page runs any script: the start URL loads beside the
  // installation, and its document commits once the installation is answered. Waits (handling
  // other engine input) until then.
  std::expected<Page*, EngineError> open_page(PageSettings settings);

  // Called once when the engine process has ended, after every page's on_closed.
  void set_ended_handler(std::function<void(const EngineExit&)> handler) { on_ended_ = std::move(handler); }
  bool ended() const { return ended_; }

  // The engine's process id (for tests and benchmarks; -1 over bare pipes).
  pid_t pid() const { return process_.pid; }

 private:
  friend class Page;
  struct Session;
  using Clock = std::chrono::steady_clock;

  Engine(EngineProcess process, std::vector<std::string> local_hosts);

  // The engine process and its pipe (engine.cpp).
  // Handles input until `done()` holds, the engine ends or the time runs out.
  bool pump_until(const std::function<bool()>& done, Clock::duration limit);
  std::expected<Json, EngineError> call(std::string_view method, Json params, std::string_view session = {},
                                        Clock::duration limit = std::chrono::seconds(30));
  void drain_log();
  void finish();
  EngineError failure_before_use() const;

  // Targets: attach, set-up, frames, history (targets.cpp).
  void on_event(std::string_view method, const Json& params, std::string_view session);
  void on_attached(const Json& params, std::string_view parent_session);
  void on_crashed(const Json& params);
  void install(Session& session, std::function<void(std::expected<void, EngineError>)> done, bool hold_start = false);
  void release_start(const std::string& session);
  void run_held_workers();
  bool hold_start_answer(std::string_view session, std::string_view method, std::string& params);
  void guard(Session& session);
  void close_page(Page& page);
  void drop_blank_from_history(Session& session);

  // Events of every call: paused requests and binding calls (events.cpp).
  void on_event_text(std::string_view method, std::string_view params, std::string_view session);
  void take_request(Session& session, PausedRequest paused);
  void deliver_message(Session& session, std::string_view binding, long context, std::string_view payload);
  void fail_request(std::string_view session, std::string_view request_id);

  // Documents of the local hosts (events.cpp): which ones the client served, and what origin a
  // document or a request counts as.
  bool is_local_origin(std::string_view origin) const;
  void served_document(const RequestToken& token);
  bool from_served_document(const Session& session, std::string_view frame, std::string_view origin) const;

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
  Json local_patterns_ = Json::array();     // Fetch patterns of the local hosts, for every target
  std::vector<std::string> local_origins_;  // "http://<host>" of each local host
  // A document of a local host counts as that origin only when the client served it. Followed
  // by the engine's navigation ids (loader ids): the latest navigation of each frame, the held
  // document requests with the navigation they belong to (by session and request id), and the
  // navigations whose document the client answered (the latest few).
  std::unordered_map<std::string, std::string> navigating_;
  std::unordered_map<std::string, std::string> document_requests_;
  std::deque<std::string> served_navigations_;
  // Pages whose start document waits for their set-up's answers (by session): the commands
  // that let it commit, sent in order once the answers are in.
  std::unordered_map<std::string, std::vector<std::pair<std::string_view, std::string>>, TextHash, std::equal_to<>>
      held_starts_;
  std::vector<std::string> held_workers_;    // service workers that start once no start is held
  int pages_expected_ = 1;                   // top-level pages asked for: the app window, then createTarget
  std::deque<std::string> unclaimed_pages_;  // sessions of those pages, paused until claimed
  std::vector<std::unique_ptr<Page>> pages_;
  std::function<void(const EngineExit&)> on_ended_;
};

}  // namespace qv::webview
