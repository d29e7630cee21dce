#include "platform/webview/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/webview/command_line.h"
#include "platform/webview/version.h"

extern char** environ;

namespace qv::webview {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool is_executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::filesystem::path search_path(std::string_view name) {
  if (name.find('/') != std::string_view::npos)
    return is_executable(name) ? std::filesystem::path(name) : std::filesystem::path();
  std::string path = env("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::filesystem::path dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (auto candidate = dir / name; is_executable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

EngineError missing() { return {EngineError::Kind::runtime_missing, std::string(kRuntimeMissingMessage)}; }

}  // namespace

std::optional<VersionProbe> start_version_probe(const std::filesystem::path& exe) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const std::string exe_text = exe.string();
  char* argv[] = {const_cast<char*>(exe_text.c_str()), const_cast<char*>("--version"), nullptr};
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::dup2(out[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, 2), ::dup2(null, 0);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
  }
  ::close(out[1]);
  return VersionProbe{pid, out[0]};
}

std::optional<std::string> finish_version_probe(VersionProbe probe) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buf[512];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{probe.fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(probe.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < 4096) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(probe.fd);
  // Output ends a little before the process does: wait for it, within the same limit.
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(probe.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    ::usleep(2'000);
  if (reaped == 0) {
    ::kill(probe.pid, SIGKILL);
    ::waitpid(probe.pid, &status, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

bool version_satisfies(const std::optional<std::string>& version_output, std::string_view target_version) {
  if (target_version.empty()) return true;
  auto found = version_output ? find_engine_version(*version_output) : std::nullopt;
  auto target = find_engine_version(target_version);
  return found && (!target || is_compatible(*found, *target));
}

std::vector<std::string> browser_arguments(const EnvironmentOptions& options, std::string_view extra_from_environment,
                                           const std::filesystem::path& profile_dir) {
  std::vector<std::string> args = {
      // The debugging connection is the pipe on fds 3 and 4; no port is ever opened.
      "--remote-debugging-pipe",
      // An embedded engine shows no first-run, sync, default-browser or update machinery.
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-sync",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-default-apps",
      "--disable-client-side-phishing-detection",
      "--disable-domain-reliability",
      "--disable-breakpad",
      "--no-service-autorun",
      "--password-store=basic",
      "--disable-features=Translate,MediaRouter,OptimizationHints,DialMediaRouteProvider",
  };
  args.push_back("--user-data-dir=" + profile_dir.string());
  if (!options.language.empty()) args.push_back("--lang=" + options.language);
  if (!options.window_class.empty()) args.push_back("--class=" + options.window_class);
  if (const auto& b = options.first_window) {
    args.push_back("--window-position=" + std::to_string(b->left) + "," + std::to_string(b->top));
    args.push_back("--window-size=" + std::to_string(b->width) + "," + std::to_string(b->height));
  }
  for (auto& a : split_command_line(options.additional_browser_arguments)) args.push_back(std::move(a));
  for (auto& a : split_command_line(extra_from_environment)) args.push_back(std::move(a));
  // The window: app style, blank until everything is installed; the layer then navigates. The
  // engine opens an app window only for a page it can load as one: "about:blank" would give a
  // tabbed browser window with an address bar; an empty data: page gives the app window.
  args.push_back("--app=" + std::string(kBlankPageUrl));
  return merge_host_resolver_rules(merge_feature_switches(std::move(args)), options.local_hosts);
}

std::expected<LaunchPlan, EngineError> plan_launch(const EnvironmentOptions& options) {
  LaunchPlan plan;
  if (std::string chosen = env("WEBVIEW_BROWSER_EXECUTABLE"); !chosen.empty()) {
    plan.executable = search_path(chosen);
  } else {
    for (std::string_view name : {"chromium", "chromium-browser", "google-chrome"}) {
      plan.executable = search_path(name);
      if (!plan.executable.empty()) break;
    }
  }
  if (plan.executable.empty()) return std::unexpected(missing());

  std::filesystem::path folder;
  if (std::string override_folder = env("WEBVIEW_USER_DATA_FOLDER"); !override_folder.empty()) folder = override_folder;
  else if (!options.user_data_folder)
    return std::unexpected(EngineError{EngineError::Kind::launch_failed, options.user_data_folder.error()});
  else folder = *options.user_data_folder;
  if (folder.empty())
    return std::unexpected(EngineError{EngineError::Kind::launch_failed, "no web profile folder was given"});
  const std::filesystem::path profile = folder / "EBWebView";
  std::error_code ec;
  std::filesystem::create_directories(profile, ec);
  if (ec)
    return std::unexpected(EngineError{EngineError::Kind::launch_failed, "cannot create the web profile folder " +
                                                                             profile.string() + ": " + ec.message()});
  plan.arguments = browser_arguments(options, env("WEBVIEW_ADDITIONAL_BROWSER_ARGUMENTS"), profile);
  if (!options.display.empty()) plan.environment.push_back("DISPLAY=" + options.display);
  return plan;
}

std::expected<EngineProcess, EngineError> spawn_engine(const LaunchPlan& plan) {
  auto fail = [](std::string what) {
    return std::unexpected(EngineError{EngineError::Kind::launch_failed,
                                       "cannot start the web engine: " + what + ": " + std::strerror(errno)});
  };
  // A write to an engine that has just died must fail with EPIPE, for the reading side to report
  // how the engine ended, rather than kill the program with SIGPIPE. A disposition the embedding
  // program chose itself is left alone; the engine gets the default back before exec.
  struct sigaction pipe_action {};
  if (::sigaction(SIGPIPE, nullptr, &pipe_action) == 0 && pipe_action.sa_handler == SIG_DFL) {
    pipe_action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &pipe_action, nullptr);
  }
  int commands[2], replies[2], log[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return fail("pipe");
  if (::pipe2(replies, O_CLOEXEC) != 0) return fail("pipe");
  if (::pipe2(log, O_CLOEXEC) != 0) return fail("pipe");

  // Everything the child needs is made before fork: after it only async-signal-safe calls.
  const std::string exe = plan.executable.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : plan.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : plan.environment) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(plan.environment.begin(), plan.environment.end(), [&](const std::string& mine) {
      return entry.starts_with(std::string_view(mine).substr(0, mine.find('=') + 1));
    });
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();

  pid_t pid = ::fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    // The engine must not outlive the program, even when the program is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // SIGTERM: the engine still saves its profile
    if (::getppid() != parent) ::_exit(127);
    // Move the pipe ends out of the way of 3 and 4 first, then into place; the moved copies
    // close on exec, so the engine holds each pipe end once and closing it really closes it.
    int in = ::fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
    int out = ::fcntl(replies[1], F_DUPFD_CLOEXEC, 10);
    int err = ::fcntl(log[1], F_DUPFD_CLOEXEC, 10);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    if (::dup2(in, 3) < 0 || ::dup2(out, 4) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    // Standard output goes to the log too: the engine says there that it handed its command
    // line to another engine already running on the profile.
    if (::dup2(err, 1) < 0) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) ::dup2(null, 0);
    // dup2 clears close-on-exec on 1 to 4; every other descriptor of ours has it set.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(replies[1]);
  ::close(log[1]);
  ::fcntl(replies[0], F_SETFL, O_NONBLOCK);
  ::fcntl(log[0], F_SETFL, O_NONBLOCK);
  return EngineProcess{pid, commands[1], replies[0], log[0]};
}

}  // namespace qv::webview
