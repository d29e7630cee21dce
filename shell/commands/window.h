// The window command set ("plugin:window|...") and its page script, the drag regions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"
#include "shell/window/windows.h"

namespace qv::shell::commands {

// Runs work on the main thread outside the command-set store's lock. The native window's
// operations wait for the engine and so must not run inside a command handler.
using Defer = std::function<void(std::function<void()>)>;

// The system name the page scripts are written for.
inline constexpr std::string_view kDragRegionOsName = "windows";

class WindowSet {
 public:
  WindowSet(std::shared_ptr<window::Windows> windows, Defer defer)
      : windows_(std::move(windows)), defer_(std::move(defer)) {}

  // Takes the window commands the shell answers (queries, close, minimize, toggle_maximize,
  // internal_toggle_maximize, start_dragging); declines the others. Each taken call gets exactly
  // one reply, from deferred work.
  bool handle(bridge::CommandCall call);

 private:
  std::shared_ptr<window::Windows> windows_;
  Defer defer_;
};

// The drag-region script with its system name filled in.
std::string drag_region_script();

// The set as the bridge registers it: name "window", the handler and the drag-region script.
bridge::CommandSet window_command_set(std::shared_ptr<window::Windows> windows, Defer defer);

}  // namespace qv::shell::commands
