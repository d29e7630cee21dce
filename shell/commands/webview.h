// The web-view command set ("plugin:webview|..."): each window's one web view fills its client area.
#pragma once

#include <memory>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"
#include "shell/commands/window.h"
#include "shell/window/windows.h"

namespace qv::shell::commands {

// The set as the bridge registers it: name "webview", its commands, no page script. The
// commands about a web view take its `label` argument, else the calling web view.
bridge::CommandSet webview_command_set(std::shared_ptr<window::Windows> windows, Defer defer);

}  // namespace qv::shell::commands
