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

// The drag-region script with its system name filled in.
std::string drag_region_script();

// The set as the bridge registers it: name "window", its commands and the drag-region script.
// The commands about a window take its `label` argument, else the calling web view's window.
// Each taken call gets exactly one reply, from deferred work (argument errors at once).
bridge::CommandSet window_command_set(std::shared_ptr<window::Windows> windows, Defer defer);

}  // namespace qv::shell::commands
