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

#include "platform/webview/events.h"
#include "platform/webview/session.h"

// The engine process: its start, its pipe, how it failed or finished.
namespace qv::webview {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

std::string signal_name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

}  // namespace

std::string EngineExit::describe() const {
  if (signal != 0) return "the web engine crashed (ended by " + signal_name(signal) + ")";
  return "the web engine ended (exit code " + std::to_string(exit_code) + ")" +
         (windows_open ? " while its windows were open" : "");
}

// ---- start and end --------------------------------------------------------------------------

Engine::Engine(EngineProcess process, std::vector<std::string> local_hosts)
    : process_(process), connection_(process.to_engine, process.from_engine) {
  for (const auto& host : local_hosts) {
    local_origins_.push_back("http://" + host);
    local_patterns_.push_back({{"urlPattern", local_origins_.back() + "/*"}, {"requestStage", "Request"}});
  }
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  auto watch = [&](int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  };
  watch(process_.from_engine);
  if (process_.log >= 0) watch(process_.log);
  if (process_.pid > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, process_.pid, 0));
  if (pidfd_ >= 0) {
    ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    watch(pidfd_);
  }
  connection_.set_event_handler([this](std::string_view method, std::string_view params, std::string_view session) {
    on_event_text(method, params, session);
  });
  // A large request that a page's client refuses from its head is never held whole. Its session
  // is not known yet (the engine writes it last), and the program's pages answer alike.
  connection_.set_body_check([this](std::string_view params) {
    auto head = scan_request_paused(params);
    if (!head) return false;
    return std::ranges::any_of(pages_, [&](const std::unique_ptr<Page>& page) {
      return !page->closed_ && page->settings_.client && page->settings_.client->decided_by_head(head->request);
    });
  });
}

std::expected<std::unique_ptr<Engine>, EngineError> Engine::start(const EnvironmentOptions& options,
                                                                  const std::function<void(pid_t)>& on_spawned) {
  auto plan = plan_launch(options);
  if (!plan) return std::unexpected(plan.error());
  auto process = spawn_engine(*plan);
  if (!process) return std::unexpected(process.error());
  std::unique_ptr<Engine> engine(new Engine(*process, options.local_hosts));
  const std::string& target = options.target_compatible_browser_version;
  auto missing = [] { return EngineError{EngineError::Kind::runtime_missing, std::string(kRuntimeMissingMessage)}; };

  // Every page target, the app window's included, is attached paused, so that nothing runs
  // in it before the bridge is installed. The engine says its version over the same pipe, beside
  // the set-up: no second engine is started to ask it.
  bool answered = false;
  std::optional<ProtocolError> refused;
  std::optional<std::string> version;
  engine->connection_.send("Target.setAutoAttach",
                           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, {},
                           [&](DevToolsConnection::Result r) {
                             answered = true;
                             if (!r) refused = r.error();
                           });
  engine->connection_.send("Target.setDiscoverTargets", {{"discover", true}});
  if (!target.empty()) {
    engine->connection_.send("Browser.getVersion", Json::object(), {}, [&](DevToolsConnection::Result r) {
      version = r ? string_member(*r, "product") : std::string();
    });
  }
  if (on_spawned) on_spawned(engine->process_.pid);
  engine->pump_until([&] { return answered && (target.empty() || version.has_value()); }, kStartLimit);
  if (!target.empty()) {
    if (version && !version->empty()) {
      // An engine older than the target is the missing-runtime case; its app window is still
      // blank and is closed before anything is shown in it.
      if (!version_satisfies(version, target)) {
        ::kill(engine->process_.pid, SIGKILL);
        engine->finish();
        return std::unexpected(missing());
      }
    } else {
      // The engine ended or never answered: whether it is an engine of the target version at
      // all is asked of the executable itself, as only this rare case needs.
      auto probe = start_version_probe(plan->executable);
      if (!probe || !version_satisfies(finish_version_probe(*probe), target)) {
        if (!engine->ended_) ::kill(engine->process_.pid, SIGKILL);
        engine->finish();
        return std::unexpected(missing());
      }
    }
  }
  if (!answered || refused || engine->ended_) {
    EngineError error = engine->failure_before_use();
    if (refused && !engine->ended_) error.message += ": " + refused->message;
    return std::unexpected(std::move(error));
  }
  return engine;
}

std::unique_ptr<Engine> Engine::over_pipes(int to_engine, int from_engine, std::vector<std::string> local_hosts) {
  ::fcntl(from_engine, F_SETFL, ::fcntl(from_engine, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<Engine>(new Engine(EngineProcess{-1, to_engine, from_engine, -1}, std::move(local_hosts)));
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
    return {EngineError::Kind::launch_failed, "the web engine refuses to run as the root user with its sandbox on"};
  if (!ended_) return {EngineError::Kind::launch_failed, "the web engine did not answer within 30 seconds"};
  if (exit_.crashed()) return {EngineError::Kind::launch_failed, exit_.describe() + " while starting"};
  return {EngineError::Kind::launch_failed,
          "the web engine ended while starting (exit code " + std::to_string(exit_.exit_code) + ")"};
}

Engine::~Engine() {
  if (!ended_ && process_.pid > 0) {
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
  if (process_.log < 0) return;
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
  // One question to the kernel says which of the pipe, the log and the process has something,
  // rather than a read or a poll of each on every wake-up (two of them come with every call).
  epoll_event ready[3];
  int count;
  while ((count = ::epoll_wait(epoll_, ready, 3, 0)) < 0 && errno == EINTR) {
  }
  bool pipe = count < 0, log = count < 0, exited = false;  // a failed wait: look at everything
  for (int i = 0; i < count; ++i) {
    if (ready[i].data.fd == process_.from_engine) pipe = true;
    else if (ready[i].data.fd == process_.log) log = true;
    else if (ready[i].data.fd == pidfd_) exited = true;
  }
  if (log) drain_log();
  bool gone = pipe && connection_.read_available() == DevToolsConnection::ReadStatus::ended;
  if (!gone && count < 0 && pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    exited = ::poll(&p, 1, 0) > 0;
  }
  if (gone || exited) finish();
}

void Engine::finish() {
  if (ended_) return;
  ended_ = true;
  drain_log();
  if (process_.pid > 0) {
    // The pipe closes as the engine exits; give it a moment to be reaped, then make sure.
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    pid_t r;
    while ((r = ::waitpid(process_.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) ::usleep(5'000);
    if (r == 0) {
      ::kill(process_.pid, SIGKILL);
      ::waitpid(process_.pid, &status, 0);
    }
    if (WIFSIGNALED(status)) exit_.signal = WTERMSIG(status);
    else if (WIFEXITED(status)) exit_.exit_code = WEXITSTATUS(status);
  }
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, process_.from_engine, nullptr);
  if (process_.log >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, process_.log, nullptr);
  if (pidfd_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, pidfd_, nullptr);
  connection_.fail_all({-1, "the web engine has ended"});
  exit_.windows_open = std::ranges::any_of(pages_, [](const auto& page) { return !page->closed_; });
  for (auto& page : pages_) close_page(*page);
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
  connection_.send(method, std::move(params), session,
                   [answer](DevToolsConnection::Result r) { *answer = std::move(r); });
  if (!pump_until([&] { return result.has_value(); }, limit)) {
    if (ended_) return std::unexpected(ended_error());
    if (!result)
      return std::unexpected(
          EngineError{EngineError::Kind::protocol, "the web engine did not answer " + std::string(method)});
  }
  if (!*result) return std::unexpected(protocol_error(method, result->error()));
  return std::move(**result);
}

}  // namespace qv::webview
