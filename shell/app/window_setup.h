// The first event's window set-up: every start-up window of the context becomes a native window
// with its web view, kept in the window store; then the windows are followed for their events.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/app/event_loop.h"
#include "shell/app/webview_host.h"
#include "shell/app/window_follower.h"
#include "shell/types/app_context.h"
#include "shell/window/desktop.h"
#include "shell/window/windows.h"

namespace qv::shell::app {

struct WindowSetup {
  std::shared_ptr<EventLoop> loop;
  std::shared_ptr<const AppContext> context;
  std::shared_ptr<window::Windows> windows;
  std::shared_ptr<WebViewHost> webviews;
  std::shared_ptr<window::Desktop> desktop;  // absent where the system offers none (headless)
  std::shared_ptr<WindowFollower> follower;  // told of the program's own changes to a window
};

// The window's size request in logical pixels: its inner size and limits.
window::SizeRequest size_request(const WindowSpec& definition);

// Checks the label, gives the default window icon, makes the web view (engine, scripts, local
// hosts, profile folder), places the window and keeps it in the store. The error is the shell's.
// On a desktop the window that starts the engine is placed by the engine's start itself, from
// the desktop's work area and scale, so that it appears where it stays; the desktop then holds
// its look and reports its events. Elsewhere it is placed through the engine once it is there.
std::expected<void, std::string> create_window(const WindowSetup& setup, const WindowSpec& definition);

}  // namespace qv::shell::app
