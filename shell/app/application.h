// The application shell's settings, its assembly and its event loop's run.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/call.h"
#include "shell/types/app_context.h"

namespace qv::shell::bridge {
class Bridge;
}

namespace qv::shell::app {

class EventLoop;  // shell/app/event_loop.h

// Run once at the loop's first event, after the main window exists; an error there is fatal.
using SetupHook = std::function<std::expected<void, std::string>()>;

// The shell's set-up record, prepared once on the main thread.
struct Settings {
  std::string invoke_key;     // 20 Z85 characters, fresh at every start
  std::string invoke_script;  // the bridge's page-side sender with its placeholders filled
  bridge::CommandRouter command_router = bridge::decline_all;
  SetupHook setup = [] { return std::expected<void, std::string>(); };
};

// Settings with the key and the script, the default router (declines every call) and the default
// setup hook (does nothing, succeeds).
Settings prepare_defaults(std::string key, std::string script);

// The assembled application: settings, context, event loop and the bridge with its command sets.
// Moved into run_event_loop and never destroyed in a running program.
class App {
 public:
  struct State;
  explicit App(std::unique_ptr<State> state);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  EventLoop& event_loop();
  bridge::Bridge& bridge();
  const AppContext& context() const;
  const Settings& settings() const;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Creates the event loop on the calling thread (which must be the process's main thread), takes
// over the settings and the context and registers the standard command sets in order, the channel
// set last. An error is the shell's error text.
std::expected<App, std::string> assemble_app(Settings settings, AppContext context);

// Runs the event loop until it is asked to end, then ends the process with the loop's exit code.
// No destructor of the application runs.
[[noreturn]] void run_event_loop(App app);

}  // namespace qv::shell::app
