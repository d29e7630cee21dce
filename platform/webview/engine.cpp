#include "platform/webview/engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/webview/base64.h"
#include "platform/text/json_scan.h"
#include "platform/text/json_literal.h"

namespace qv::webview {

namespace json_scan = text::json_scan;
using text::append_json_string;
namespace {

// The engine binding behind window.ipc. The page sees only window.ipc.postMessage.
constexpr std::string_view kBinding = "__qvWebviewPostMessage";

// Defines window.ipc (fixed, frozen; one member postMessage taking a text). The binding is
// taken out of the page's reach at once; a page that cannot see it cannot forge a sender.
constexpr std::string_view kIpcScript = R"js((() => {
  const name = '__qvWebviewPostMessage';
  let post = typeof window[name] === 'function' ? window[name] : null;
  if (post) delete window[name];
  const postMessage = function postMessage(message) {
    if (!post && typeof window[name] === 'function') { post = window[name]; delete window[name]; }
    if (post && typeof message === 'string') post(message);
  };
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) });
})();)js";

constexpr auto kStartLimit = std::chrono::seconds(30);

std::string signal_name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

EngineError ended_error() {
  return {EngineError::Kind::engine_ended, "the web engine has ended"};
}

EngineError protocol_error(std::string_view method, const ProtocolError& e) {
  return {EngineError::Kind::protocol, "the web engine refused " + std::string(method) + ": " + e.message};
}

std::string string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string EngineExit::describe() const {
  if (signal != 0) return "the web engine crashed (ended by " + signal_name(signal) + ")";
  return "the web engine ended (exit code " + std::to_string(exit_code) + ")" +
         (windows_open ? " while its windows were open" : "");
}

// One attached target: a page of ours or one of its frames in another process (view !=
// nullptr), or any other target (popups, workers, their frames), which runs without the bridge
// and whose requests to the local hosts are refused.
struct Engine::Session {
  std::string id;
  std::string target_id;
  std::string type;
  WebView* view = nullptr;
  std::string main_frame;                                   // id of the main frame, once committed
  std::unordered_map<std::string, std::string> frame_urls;  // frame id -> committed URL
  struct Context {
    std::string frame;      // the frame whose document it is
    std::string unique_id;  // the engine's system-unique id, for evaluating in it
  };
  std::unordered_map<long, Context> contexts;  // execution context id -> context
};

// ---- start and end --------------------------------------------------------------------------

Engine::Engine(EngineProcess process)
    : process_(process), connection_(process.to_engine, process.from_engine) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  auto watch = [&](int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  };
  watch(process_.from_engine);
  watch(process_.log);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, process_.pid, 0));
  if (pidfd_ >= 0) {
    ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    watch(pidfd_);
  }
  connection_.set_event_handler(
      [this](std::string_view method, std::string_view params, std::string_view session) {
        on_event_text(method, params, session);
      });
}

std::expected<std::unique_ptr<Engine>, EngineError> Engine::start(const EnvironmentOptions& options) {
  auto plan = plan_launch(options);
  if (!plan) return std::unexpected(plan.error());
  std::optional<VersionProbe> probe;
  if (!options.target_compatible_browser_version.empty()) {
    probe = start_version_probe(plan->executable);
    if (!probe) return std::unexpected(EngineError{EngineError::Kind::runtime_missing, std::string(kRuntimeMissingMessage)});
  }
  auto process = spawn_engine(*plan);
  if (!process) {
    if (probe) finish_version_probe(*probe);
    return std::unexpected(process.error());
  }
  std::unique_ptr<Engine> engine(new Engine(*process));
  for (const auto& url : options.local_urls)
    engine->local_patterns_.push_back({{"urlPattern", url}, {"requestStage", "Request"}});
  // An engine older than the target is the missing-runtime case. It was started beside its
  // version check; its app window is still blank and is closed before anything is shown in it.
  auto check_version = [&]() -> std::optional<EngineError> {
    if (!probe) return std::nullopt;
    auto text = finish_version_probe(*probe);
    probe.reset();
    if (version_satisfies(text, options.target_compatible_browser_version)) return std::nullopt;
    ::kill(engine->process_.pid, SIGKILL);
    engine->finish();
    return EngineError{EngineError::Kind::runtime_missing, std::string(kRuntimeMissingMessage)};
  };

  // Every page target, the app window's included, is attached paused, so that nothing runs
  // in it before the bridge is installed.
  bool answered = false;
  std::optional<ProtocolError> refused;
  engine->connection_.send("Target.setAutoAttach",
                           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, {},
                           [&](DevToolsConnection::Result r) {
                             answered = true;
                             if (!r) refused = r.error();
                           });
  engine->connection_.send("Target.setDiscoverTargets", {{"discover", true}});
  engine->pump_until([&] { return answered; }, kStartLimit);
  if (auto old_engine = check_version()) return std::unexpected(std::move(*old_engine));
  if (!answered || refused || engine->ended_) {
    EngineError error = engine->failure_before_use();
    if (refused && !engine->ended_) error.message += ": " + refused->message;
    return std::unexpected(std::move(error));
  }
  return engine;
}

EngineError Engine::failure_before_use() const {
  auto said = [&](std::string_view text) { return log_.find(text) != std::string::npos; };
  // A second engine on a profile in use hands its command line to the first and ends (with a
  // window), or, when it cannot reach the first, refuses to share the profile.
  if (said("Opening in existing browser session") || said("Failed to create a ProcessSingleton"))
    return {EngineError::Kind::profile_in_use, "the web engine is already running with this profile folder"};
  if (said("Missing X server") || said("$DISPLAY") || said("cannot open display") ||
      said("Failed to connect to Wayland") || said("Failed to open display"))
    return {EngineError::Kind::no_display,
            "the web engine cannot open a window: no graphical display is available (set DISPLAY "
            "or WAYLAND_DISPLAY to a running display server)"};
  if (said("Running as root without --no-sandbox"))
    return {EngineError::Kind::launch_failed,
            "the web engine refuses to run as the root user with its sandbox on"};
  if (!ended_) return {EngineError::Kind::launch_failed, "the web engine did not answer within 30 seconds"};
  if (exit_.crashed()) return {EngineError::Kind::launch_failed, exit_.describe() + " while starting"};
  return {EngineError::Kind::launch_failed,
          "the web engine ended while starting (exit code " + std::to_string(exit_.exit_code) + ")"};
}

Engine::~Engine() {
  if (!ended_) {
    connection_.send("Browser.close", Json::object());
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(process_.pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(process_.pid, SIGKILL);
        ::waitpid(process_.pid, &status, 0);
        break;
      }
      ::usleep(10'000);
      drain_log();
    }
  }
  for (int fd : {process_.to_engine, process_.from_engine, process_.log, pidfd_, epoll_})
    if (fd >= 0) ::close(fd);
}

void Engine::drain_log() {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(process_.log, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    log_.append(buf, static_cast<std::size_t>(n));
    if (log_.size() > 64 * 1024) log_.erase(0, log_.size() - 32 * 1024);
  }
}

void Engine::process() {
  if (ended_) return;
  drain_log();
  bool gone = connection_.read_available() == DevToolsConnection::ReadStatus::ended;
  if (!gone && pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    gone = ::poll(&p, 1, 0) > 0;
  }
  if (gone) finish();
}

void Engine::finish() {
  if (ended_) return;
  ended_ = true;
  drain_log();
  // The pipe closes as the engine exits; give it a moment to be reaped, then make sure.
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  pid_t r;
  while ((r = ::waitpid(process_.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) ::usleep(5'000);
  if (r == 0) {
    ::kill(process_.pid, SIGKILL);
    ::waitpid(process_.pid, &status, 0);
  }
  if (r > 0 || r == 0) {
    if (WIFSIGNALED(status)) exit_.signal = WTERMSIG(status);
    else if (WIFEXITED(status)) exit_.exit_code = WEXITSTATUS(status);
  }
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, process_.from_engine, nullptr);
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, process_.log, nullptr);
  if (pidfd_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, pidfd_, nullptr);
  connection_.fail_all({-1, "the web engine has ended"});
  exit_.windows_open = std::ranges::any_of(views_, [](const auto& view) { return !view->closed_; });
  for (auto& view : views_) close_view(*view);
  if (on_ended_) on_ended_(exit_);
}

bool Engine::pump_until(const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{epoll_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (r < 0 && errno != EINTR) return false;
    process();
  }
  return true;
}

std::expected<Json, EngineError> Engine::call(std::string_view method, Json params, std::string_view session,
                                              Clock::duration limit) {
  if (ended_) return std::unexpected(ended_error());
  // Shared with the answer handler: an answer that comes after the wait gave up lands here, not
  // in a stack frame that is gone.
  auto answer = std::make_shared<std::optional<DevToolsConnection::Result>>();
  auto& result = *answer;
  connection_.send(method, std::move(params), session, [answer](DevToolsConnection::Result r) { *answer = std::move(r); });
  if (!pump_until([&] { return result.has_value(); }, limit)) {
    if (ended_) return std::unexpected(ended_error());
    if (!result) return std::unexpected(EngineError{EngineError::Kind::protocol, "the web engine did not answer " + std::string(method)});
  }
  if (!*result) return std::unexpected(protocol_error(method, result->error()));
  return std::move(**result);
}

// ---- targets --------------------------------------------------------------------------------

void Engine::on_event_text(std::string_view method, std::string_view params, std::string_view session_id) {
  // Every call brings one of these two (a binding call through window.ipc, or a request to the
  // bridge host): they are read straight from the text.
  if (method == "Runtime.bindingCalled" && on_binding_called(session_id, params)) return;
  if (method == "Fetch.requestPaused" && on_request_paused(session_id, params)) return;
  Json parsed = Json::parse(params, nullptr, false);
  if (parsed.is_object()) on_event(method, parsed, session_id);
}

void Engine::on_event(std::string_view method, const Json& params, std::string_view session_id) {
  if (method == "Target.attachedToTarget") return on_attached(params, session_id);

  if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed") {
    std::string target = string_member(params, "targetId");
    std::string detached = string_member(params, "sessionId");
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      Session& s = *it->second;
      if (s.id == detached || (!target.empty() && s.target_id == target)) {
        if (s.view && s.type == "page") close_view(*s.view);
        std::erase(unclaimed_pages_, s.id);
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
    return;
  }

  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  Session& session = *found->second;
  if (method == "Fetch.requestPaused") return on_request_paused(session, params);
  if (method == "Runtime.bindingCalled") return on_binding_called(session, params);
  if (method == "Page.frameNavigated") {
    const Json& frame = params.value("frame", Json::object());
    std::string frame_id = string_member(frame, "id");
    session.frame_urls[frame_id] = string_member(frame, "url") + string_member(frame, "urlFragment");
    if (!frame.contains("parentId")) {
      session.main_frame = std::move(frame_id);
      drop_blank_from_history(session);
      if (session.view && !session.view->closed_ && session.view->settings_.client)
        session.view->settings_.client->on_document(*session.view);
    }
  } else if (method == "Page.domContentEventFired" || method == "Page.loadEventFired") {
    drop_blank_from_history(session);  // again, when the engine was mid-swap at the commit
  } else if (method == "Page.javascriptDialogOpening") {
    if (session.view && !session.view->closed_ && session.view->settings_.client)
      session.view->settings_.client->on_dialog(*session.view, string_member(params, "type"));
  } else if (method == "Page.navigatedWithinDocument") {
    session.frame_urls[string_member(params, "frameId")] = string_member(params, "url");
  } else if (method == "Page.frameDetached") {
    session.frame_urls.erase(string_member(params, "frameId"));
  } else if (method == "Runtime.executionContextCreated") {
    const Json& context = params.value("context", Json::object());
    const Json& aux = context.value("auxData", Json::object());
    if (context.contains("id") && context["id"].is_number_integer())
      session.contexts[context["id"].get<long>()] = {string_member(aux, "frameId"), string_member(context, "uniqueId")};
  } else if (method == "Runtime.executionContextDestroyed") {
    if (params.contains("executionContextId") && params["executionContextId"].is_number_integer())
      session.contexts.erase(params["executionContextId"].get<long>());
  } else if (method == "Runtime.executionContextsCleared") {
    session.contexts.clear();
  }
}

void Engine::on_attached(const Json& params, std::string_view parent_session) {
  auto owned = std::make_unique<Session>();
  Session& session = *owned;
  session.id = string_member(params, "sessionId");
  const Json& info = params.value("targetInfo", Json::object());
  session.target_id = string_member(info, "targetId");
  session.type = string_member(info, "type");
  if (session.id.empty()) return;
  sessions_[session.id] = std::move(owned);

  auto parent = sessions_.find(std::string(parent_session));
  WebView* parent_view = parent != sessions_.end() ? parent->second->view : nullptr;

  if (session.type == "iframe" && parent_view) {
    // A frame of one of our pages running in a process of its own: it gets the same bridge.
    session.view = parent_view;
    install(session, [](auto) {});
    return;
  }
  const bool opened_by_page = !string_member(info, "openerId").empty() || !string_member(info, "openerFrameId").empty();
  if (session.type == "page" && parent_session.empty() && !opened_by_page) {
    if (pages_expected_ > 0) {
      // The app window, or one create_web_view asked for: held paused until create_web_view
      // installs the bridge in it.
      --pages_expected_;
      unclaimed_pages_.push_back(session.id);
      return;
    }
    // A window the program did not ask for, such as the one a second start of the program
    // hands to this engine: it is no web view of the program, and is not left paused.
    connection_.send("Target.closeTarget", {{"targetId", session.target_id}});
    return;
  }
  // Anything else (pages opened by a page, their frames, workers of every kind) runs without
  // the bridge: a window the shell did not make is no web view of the shell. It stays attached,
  // so that its requests to the local hosts are held and refused, never sent to the network;
  // so do the targets it makes in turn.
  if (!local_patterns_.empty()) connection_.send("Fetch.enable", {{"patterns", local_patterns_}}, session.id);
  connection_.send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
                   session.id);
  connection_.send("Runtime.runIfWaitingForDebugger", Json::object(), session.id);
}

void Engine::install(Session& session, std::function<void(std::expected<void, EngineError>)> done) {
  const WebViewSettings& settings = session.view->settings_;

  struct Pending {
    int left = 0;
    std::optional<EngineError> error;
    std::function<void(std::expected<void, EngineError>)> done;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  const std::string id = session.id;
  auto step = [this, pending, id](std::string method, Json params) {
    ++pending->left;
    connection_.send(method, std::move(params), id, [pending, method](DevToolsConnection::Result r) {
      if (!r && !pending->error) pending->error = protocol_error(method, r.error());
      if (--pending->left == 0) {
        if (pending->error) pending->done(std::unexpected(*pending->error));
        else pending->done({});
      }
    });
  };
  // The order matters: requests are held and the scripts and binding are in place before the
  // target is let run. The commands go out together; the engine handles them in order.
  step("Page.enable", Json::object());
  step("Runtime.enable", Json::object());
  if (!local_patterns_.empty()) step("Fetch.enable", {{"patterns", local_patterns_}});
  step("Page.addScriptToEvaluateOnNewDocument", {{"source", kIpcScript}});
  for (const auto& script : settings.document_scripts) step("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
  step("Runtime.addBinding", {{"name", kBinding}});
  step("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  step("Runtime.runIfWaitingForDebugger", Json::object());
}

std::expected<WebView*, EngineError> Engine::create_web_view(WebViewSettings settings) {
  if (ended_) return std::unexpected(ended_error());
  if (unclaimed_pages_.empty() && views_.empty()) {
    // The app window appears on its own shortly after the engine starts.
    pump_until([&] { return !unclaimed_pages_.empty(); }, kStartLimit);
  } else if (unclaimed_pages_.empty()) {
    ++pages_expected_;
    auto created = call("Target.createTarget", {{"url", "about:blank"}, {"newWindow", true}});
    if (!created) {
      --pages_expected_;
      return std::unexpected(created.error());
    }
    pump_until([&] { return !unclaimed_pages_.empty(); }, kStartLimit);
  }
  if (unclaimed_pages_.empty()) {
    if (ended_) return std::unexpected(failure_before_use());
    return std::unexpected(EngineError{EngineError::Kind::launch_failed, "the web engine opened no window"});
  }
  Session& session = *sessions_.at(unclaimed_pages_.front());
  unclaimed_pages_.pop_front();

  views_.push_back(std::unique_ptr<WebView>(new WebView(*this, session.target_id, session.id, std::move(settings))));
  WebView& view = *views_.back();
  session.view = &view;

  // The start page is asked for only once every set-up command is answered. Sent right behind
  // them, it is sometimes committed before the scripts have reached the renderer that shows it
  // (about one start in twenty on a busy machine: the first_document end-to-end cases catch it),
  // and that document runs without the bridge.
  // Answers that come after a wait gave up land in the shared state, not in a gone stack frame.
  auto installed = std::make_shared<std::optional<std::expected<void, EngineError>>>();
  install(session, [installed](std::expected<void, EngineError> r) { *installed = std::move(r); });
  if (!pump_until([&] { return installed->has_value(); }, kStartLimit)) {
    view.closed_ = true;
    return std::unexpected(ended_ ? failure_before_use()
                                  : EngineError{EngineError::Kind::protocol, "the web engine did not set up the web view"});
  }
  if (!**installed) {
    view.closed_ = true;
    return std::unexpected((*installed)->error());
  }
  connection_.send("Page.navigate", {{"url", view.settings_.start_url}}, view.session_);
  return &view;
}

void Engine::drop_blank_from_history(Session& session) {
  WebView* view = session.view;
  if (!view || !view->blank_in_history_ || view->resetting_history_ || session.type != "page") return;
  // Only once a page other than the blank one has committed in the main frame.
  auto main = session.frame_urls.find(session.main_frame);
  if (main == session.frame_urls.end() || main->second == kBlankPageUrl || main->second == "about:blank") return;
  view->resetting_history_ = true;
  connection_.send("Page.resetNavigationHistory", Json::object(), session.id, [view](DevToolsConnection::Result r) {
    view->resetting_history_ = false;
    if (r) view->blank_in_history_ = false;
  });
}

void Engine::close_view(WebView& view) {
  if (view.closed_) return;
  view.closed_ = true;
  if (view.settings_.client) view.settings_.client->on_closed(view);
}

// ---- requests and messages ------------------------------------------------------------------

bool Engine::on_request_paused(std::string_view session_id, std::string_view params) {
  json_scan::Scanner scan(params);
  Request request;
  std::string buffer;
  std::string_view text;
  bool has_id = false, has_request = false, has_method = false, has_url = false, has_headers = false;
  bool has_entries = false, has_post_data = false, post_data = false;
  const auto read_text = [&](json_scan::Scanner& s, bool& seen, std::string& out) {
    if (std::exchange(seen, true) || !s.string(text, buffer)) return false;
    out.assign(text);
    return true;
  };
  const auto read_request = [&](std::string_view name, json_scan::Scanner& s) {
    if (name == "method") return read_text(s, has_method, request.method);
    if (name == "url") return read_text(s, has_url, request.url);
    if (name == "headers") {
      if (std::exchange(has_headers, true)) return false;
      return s.object([&](std::string_view header, json_scan::Scanner& v) {
        if (!v.string(text, buffer)) return false;
        request.headers.emplace_back(header, text);
        return true;
      });
    }
    if (name == "postDataEntries") {
      if (std::exchange(has_entries, true)) return false;
      return s.array([&](json_scan::Scanner& entry) {
        std::string bytes;
        bool has_bytes = false;
        const bool read_entry = entry.object([&](std::string_view member, json_scan::Scanner& v) {
          return member == "bytes" ? read_text(v, has_bytes, bytes) : v.skip_value();
        });
        if (auto decoded = base64_decode(bytes); read_entry && decoded) request.body += *decoded;
        return read_entry;
      });
    }
    if (name == "hasPostData") {
      if (std::exchange(has_post_data, true) || (s.peek() != 't' && s.peek() != 'f')) return false;
      post_data = s.peek() == 't';
      return s.skip_value();
    }
    return s.skip_value();
  };
  const bool read = scan.object([&](std::string_view name, json_scan::Scanner& s) {
    if (name == "requestId") return read_text(s, has_id, request.token.request_id);
    if (name == "request") return !std::exchange(has_request, true) && s.object(read_request);
    return s.skip_value();
  });
  // Any other shape (a member of another type or given twice, a header that is not a text) is
  // left to the reading of the parsed params. Headers come in name order, as that reading gives them.
  const auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::sort(request.headers.begin(), request.headers.end(), by_name);
  const auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (!read || !scan.at_end() || !has_id || !has_request ||
      std::adjacent_find(request.headers.begin(), request.headers.end(), same_name) != request.headers.end())
    return false;
  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) {
    fail_request(session_id, request.token.request_id);  // a target already gone
    return true;
  }
  request.token.session = found->second->id;
  take_request(*found->second, std::move(request), has_entries || !post_data);
  return true;
}

void Engine::on_request_paused(Session& session, const Json& params) {
  const Json& req = params.value("request", Json::object());
  Request request;
  request.token = {session.id, string_member(params, "requestId")};
  request.method = string_member(req, "method");
  request.url = string_member(req, "url");
  if (auto h = req.find("headers"); h != req.end() && h->is_object())
    for (auto& [name, value] : h->items())
      if (value.is_string()) request.headers.emplace_back(name, value.get<std::string>());

  bool complete = true;
  if (auto entries = req.find("postDataEntries"); entries != req.end() && entries->is_array()) {
    for (const auto& entry : *entries)
      if (auto bytes = base64_decode(string_member(entry, "bytes"))) request.body += *bytes;
  } else if (req.value("hasPostData", false)) {
    complete = false;
  }
  take_request(session, std::move(request), complete);
}

// Gives a request to the view's client, once its body is complete (fetched when it was too
// large to come with the event).
void Engine::take_request(Session& session, Request request, bool complete) {
  if (!session.view || session.view->closed_ || !session.view->settings_.client)
    return fail_request(session.id, request.token.request_id);  // no program page: refused
  WebView* view = session.view;
  if (complete) return view->settings_.client->on_request(*view, std::move(request));

  // The body was too large to come with the event: ask for it.
  auto held = std::make_shared<Request>(std::move(request));
  connection_.send("Fetch.getRequestPostData", {{"requestId", held->token.request_id}}, session.id,
                   [view, held](DevToolsConnection::Result r) {
                     std::optional<std::string> data;
                     if (r) {
                       data = string_member(*r, "postData");
                       if (r->value("base64Encoded", false)) data = base64_decode(*data);
                     }
                     if (!data) {
                       // A request whose body cannot be read is answered here, without the client.
                       view->respond(held->token, {400, "Bad Request", {}, {}});
                       return;
                     }
                     held->body = std::move(*data);
                     if (!view->closed_ && view->settings_.client) view->settings_.client->on_request(*view, std::move(*held));
                   });
}

bool Engine::on_binding_called(std::string_view session_id, std::string_view params) {
  json_scan::Scanner scan(params);
  std::string_view name, payload;
  std::string name_buffer, payload_buffer;
  std::int64_t context = 0;
  bool has_name = false, has_payload = false, has_context = false;
  const bool read = scan.object([&](std::string_view key, json_scan::Scanner& s) {
    if (key == "name") return !std::exchange(has_name, true) && s.string(name, name_buffer);
    if (key == "payload") return !std::exchange(has_payload, true) && s.string(payload, payload_buffer);
    if (key == "executionContextId") return !std::exchange(has_context, true) && s.integer(context);
    return s.skip_value();
  });
  // Any other shape is left to the reading of the parsed params.
  if (!read || !scan.at_end() || !has_name || !has_payload || !has_context) return false;
  if (auto found = sessions_.find(session_id); found != sessions_.end())
    deliver_message(*found->second, name, static_cast<long>(context), payload);
  return true;
}

void Engine::on_binding_called(Session& session, const Json& params) {
  auto context = params.find("executionContextId");
  if (context == params.end() || !context->is_number_integer()) return;
  deliver_message(session, string_member(params, "name"), context->get<long>(), string_member(params, "payload"));
}

void Engine::deliver_message(Session& session, std::string_view binding, long context, std::string_view payload) {
  if (!session.view || session.view->closed_ || !session.view->settings_.client) return;
  if (binding != kBinding) return;
  // The sender is the frame the engine says ran the call, at the URL the engine committed for
  // it; nothing the page says about itself counts. Replies go back to that same context.
  auto sender = session.contexts.find(context);
  if (sender == session.contexts.end()) return;
  auto url = session.frame_urls.find(sender->second.frame);
  if (url == session.frame_urls.end()) return;
  session.view->settings_.client->on_message(*session.view, payload, url->second,
                                             ScriptContext{session.id, sender->second.unique_id});
}

void Engine::fail_request(std::string_view session, std::string_view request_id) {
  if (ended_) return;
  std::string params = "{\"requestId\":";
  append_json_string(params, request_id);
  params.append(",\"errorReason\":\"BlockedByClient\"}");
  connection_.send_text("Fetch.failRequest", params, session);
}

// ---- web view -------------------------------------------------------------------------------

void WebView::respond(const RequestToken& token, const Response& response) {
  if (engine_.ended_) return;
  // Written straight out: this runs for every request the page makes to the layer.
  std::string params;
  params.reserve(160 + token.request_id.size() + response.body.size() / 3 * 4 + response.headers.size() * 48);
  params.append("{\"requestId\":");
  append_json_string(params, token.request_id);
  params.append(",\"responseCode\":").append(std::to_string(response.status));
  params.append(",\"responseHeaders\":[");
  for (std::size_t i = 0; i < response.headers.size(); ++i) {
    params.append(i == 0 ? "{\"name\":" : ",{\"name\":");
    append_json_string(params, response.headers[i].first);
    params.append(",\"value\":");
    append_json_string(params, response.headers[i].second);
    params.push_back('}');
  }
  params.append("],\"body\":\"");
  base64_append(params, response.body);
  params.push_back('"');
  if (!response.reason.empty()) {
    params.append(",\"responsePhrase\":");
    append_json_string(params, response.reason);
  }
  params.push_back('}');
  engine_.connection_.send_text("Fetch.fulfillRequest", params, token.session);
}

void WebView::fail(const RequestToken& token) { engine_.fail_request(token.session, token.request_id); }

void WebView::evaluate(std::string_view script) {
  if (closed_ || engine_.ended_) return;
  std::string params;
  params.reserve(script.size() + 32);
  params.append("{\"expression\":");
  append_json_string(params, script);
  params.push_back('}');
  engine_.connection_.send_text("Runtime.evaluate", params, session_);
}

void WebView::answer_dialog(bool accept) {
  if (closed_ || engine_.ended_) return;
  engine_.connection_.send("Page.handleJavaScriptDialog", {{"accept", accept}}, session_);
}

void WebView::evaluate_in(const ScriptContext& context, std::string_view script) {
  if (closed_ || engine_.ended_ || context.unique_id.empty()) return;
  // A context that is gone (its frame navigated or was removed) takes nothing: the engine
  // refuses an unknown id, and a session that has detached is not written to at all.
  auto session = engine_.sessions_.find(context.session);
  if (session == engine_.sessions_.end() || session->second->view != this) return;
  std::string params;
  params.reserve(script.size() + context.unique_id.size() + 48);
  params.append("{\"expression\":");
  append_json_string(params, script);
  params.append(",\"uniqueContextId\":");
  append_json_string(params, context.unique_id);
  params.push_back('}');
  engine_.connection_.send_text("Runtime.evaluate", params, context.session);
}

void WebView::close() {
  if (closed_ || engine_.ended_) return;
  engine_.connection_.send("Target.closeTarget", {{"targetId", target_id_}});
}

std::expected<int, EngineError> WebView::window_id() {
  auto r = engine_.call("Browser.getWindowForTarget", {{"targetId", target_id_}});
  if (!r) return std::unexpected(r.error());
  return r->value("windowId", 0);
}

std::expected<WindowBounds, EngineError> WebView::window_bounds(std::chrono::milliseconds limit) {
  auto r = engine_.call("Browser.getWindowForTarget", {{"targetId", target_id_}}, {}, limit);
  if (!r) return std::unexpected(r.error());
  const Json& b = r->value("bounds", Json::object());
  WindowBounds out{b.value("left", 0), b.value("top", 0), b.value("width", 0), b.value("height", 0)};
  std::string state = string_member(b, "windowState");
  out.state = state == "minimized"    ? WindowState::minimized
              : state == "maximized"  ? WindowState::maximized
              : state == "fullscreen" ? WindowState::fullscreen
                                      : WindowState::normal;
  return out;
}

std::expected<void, EngineError> WebView::set_window_bounds(int left, int top, int width, int height) {
  auto id = window_id();
  if (!id) return std::unexpected(id.error());
  // A window must be in the normal state before its rectangle can change.
  auto normal = engine_.call("Browser.setWindowBounds", {{"windowId", *id}, {"bounds", {{"windowState", "normal"}}}});
  if (!normal) return std::unexpected(normal.error());
  auto r = engine_.call("Browser.setWindowBounds",
                        {{"windowId", *id}, {"bounds", {{"left", left}, {"top", top}, {"width", width}, {"height", height}}}});
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<Json, EngineError> WebView::send_command(std::string_view method, Json params,
                                                       std::chrono::milliseconds limit) {
  if (closed_) return std::unexpected(EngineError{EngineError::Kind::engine_ended, "the web view is closed"});
  return engine_.call(method, std::move(params), session_, limit);
}

std::expected<void, EngineError> WebView::set_window_state(WindowState state) {
  auto id = window_id();
  if (!id) return std::unexpected(id.error());
  static constexpr const char* names[] = {"normal", "minimized", "maximized", "fullscreen"};
  auto r = engine_.call("Browser.setWindowBounds",
                        {{"windowId", *id}, {"bounds", {{"windowState", names[static_cast<int>(state)]}}}});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace qv::webview
