// The web-view command set ("plugin:webview|..."): each window's one web view fills its client area.
#pragma once

#include <memory>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"
#include "shell/commands/window.h"
#include "shell/window/windows.h"

namespace qv::shell::commands {

class WebviewSet {
 public:
  WebviewSet(std::shared_ptr<window::Windows> windows, Defer defer)
      : windows_(std::move(windows)), defer_(std::move(defer)) {}

  // Takes "get_all_webviews", "webview_position", "webview_size" and "internal_toggle_devtools";
  // declines others.
  bool handle(bridge::CommandCall call);

 private:
  std::shared_ptr<window::Windows> windows_;
  Defer defer_;
};

// The set as the bridge registers it: name "webview", no page script.
bridge::CommandSet webview_command_set(std::shared_ptr<window::Windows> windows, Defer defer);

}  // namespace qv::shell::commands
