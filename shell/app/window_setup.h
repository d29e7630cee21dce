// The first event's window set-up: every start-up window of the context becomes a native window
// with its web view, kept in the window store; then the windows are followed for their events.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>

#include "shell/app/event_loop.h"
#include "shell/app/webview_host.h"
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
};

// The window's size request in logical pixels: its inner size and limits.
window::SizeRequest size_request(const WindowSpec& definition);

// Checks the label, gives the default window icon, makes the web view (engine, scripts, local
// hosts, profile folder), places the window and keeps it in the store. The error is the shell's.
// On a desktop the window that starts the engine is placed by the engine's start itself, from
// the desktop's work area and scale, so that it appears where it stays; the desktop then holds
// its look and reports its events. Elsewhere it is placed through the engine once it is there.
std::expected<void, std::string> create_window(const WindowSetup& setup, const WindowSpec& definition);

// Reads every window's metrics on a timer: sends "shell://resize", "shell://move",
// "shell://focus" and "shell://blur" as they change and puts a client area sized past its limits
// back within them. The engine tells of none of these by itself.
class WindowFollower {
 public:
  WindowFollower(std::shared_ptr<EventLoop> loop, std::shared_ptr<window::Windows> windows,
                 std::chrono::milliseconds period = std::chrono::milliseconds(250));
  ~WindowFollower();
  WindowFollower(const WindowFollower&) = delete;
  WindowFollower& operator=(const WindowFollower&) = delete;

  // Starts the timer on the loop. Loop thread only.
  void start();
  void stop();

 private:
  void tick();
  void arm();  // the next reading, one period from now

  std::shared_ptr<EventLoop> loop_;
  std::shared_ptr<window::Windows> windows_;
  std::chrono::milliseconds period_;
  int timer_ = -1;
  bool busy_ = false;  // a tick waits for the engine, which may run other work meanwhile
  int skip_ = 0;       // ticks left out after the engine did not answer
  std::unordered_map<std::string, window::WindowMetrics> last_;
};

}  // namespace qv::shell::app
