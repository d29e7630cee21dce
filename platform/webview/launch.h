#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::webview {

// Why the engine could not be started or used. `message` is plain words for a failure report.
struct EngineError {
  enum class Kind {
    runtime_missing,  // no engine, or one older than the target version
    no_display,       // the engine cannot open a window
    launch_failed,    // the engine could not be started or ended before it answered
    engine_ended,     // the engine went away while in use
    profile_in_use,   // another engine runs on the same profile folder
    protocol,         // the engine answered a request with an error
  };
  Kind kind;
  std::string message;
};

// The text of the missing-runtime error.
inline constexpr std::string_view kRuntimeMissingMessage =
    "Could not find the webview runtime, make sure it is installed";

// The page the app window opens with: empty, and loadable as an app window (the engine gives
// "about:blank" a tabbed browser window instead). The layer navigates away from it at once.
inline constexpr std::string_view kBlankPageUrl = "data:text/html,";

// What the shell gives the engine's environment.
struct EnvironmentOptions {
  std::string additional_browser_arguments;       // split like a command line
  std::string language;                           // locale name, e.g. "en-US"; empty: not given
  std::string target_compatible_browser_version;  // "a.b.c.d"; empty: any version
  // The profile's parent folder, or why there is none. The engine is never started without
  // one (it would run on the user's own browser profile): an error here, or an empty folder,
  // fails the start unless WEBVIEW_USER_DATA_FOLDER names a folder.
  std::expected<std::filesystem::path, std::string> user_data_folder;
  // Hosts that the program serves itself, over http ("ipc.localhost"), and that nothing of the
  // engine may reach the network for, whatever asks: their requests are held for the client in
  // the program's pages and refused everywhere else, and the engine resolves them to nothing.
  std::vector<std::string> local_hosts;
  // The first window's outer rectangle in the engine's screen units; absent: the engine's own.
  struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
  };
  std::optional<Bounds> first_window;
  std::string window_class;  // the class of the engine's windows; empty: the engine's own
  std::string display;       // the X display the engine connects to (DISPLAY); empty: the program's
};

// Everything needed to start the engine, after the layer's own environment overrides
// (WEBVIEW_BROWSER_EXECUTABLE, WEBVIEW_ADDITIONAL_BROWSER_ARGUMENTS, WEBVIEW_USER_DATA_FOLDER).
struct LaunchPlan {
  std::filesystem::path executable;
  std::vector<std::string> arguments;    // argv[1..]
  std::vector<std::string> environment;  // "NAME=value": replaces NAME in the program's environment
};

// Finds the engine and builds the argument list (the version is checked by the caller, see
// below). The profile lives in the "EBWebView" subfolder of the user data folder, which is
// created when missing.
std::expected<LaunchPlan, EngineError> plan_launch(const EnvironmentOptions& options);

// The argument list alone (no file system or environment access), for tests and benchmarks.
std::vector<std::string> browser_arguments(const EnvironmentOptions& options, std::string_view extra_from_environment,
                                           const std::filesystem::path& profile_dir);

// `<engine> --version`, for an engine that ended or never answered before it could say its
// version over its pipe; finish_version_probe waits (at most 10 seconds) and returns what it
// printed.
struct VersionProbe {
  pid_t pid = -1;
  int fd = -1;
};
std::optional<VersionProbe> start_version_probe(const std::filesystem::path& executable);
std::optional<std::string> finish_version_probe(VersionProbe probe);
// Whether the printed version is the target version or newer (any version for an empty target).
bool version_satisfies(const std::optional<std::string>& version_output, std::string_view target_version);

// A started engine process with the parent's ends of its pipes.
struct EngineProcess {
  pid_t pid = -1;
  int to_engine = -1;    // the engine reads commands from its fd 3
  int from_engine = -1;  // the engine writes replies and events to its fd 4
  int log = -1;          // the engine's standard error
};

// Starts the engine (fork + exec, no shell). The engine is told to end (SIGTERM) when the
// thread that started it ends, so it never outlives the program.
std::expected<EngineProcess, EngineError> spawn_engine(const LaunchPlan& plan);

}  // namespace qv::webview
