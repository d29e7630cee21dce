// A native window realised through the web engine's own window: bounds and state through the
// engine's window calls, the client area, scale, screen, focus and colour scheme read in a world
// of the page's main frame that the page's own script cannot reach or alter.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "shell/window/native_window.h"

namespace qv::webview {
class Page;
}

namespace qv::shell::app {

class DesktopWindow;

class EngineWindow final : public window::NativeWindow {
 public:
  // `page` is owned by the engine, which outlives every window of the run.
  explicit EngineWindow(webview::Page* page, std::chrono::milliseconds limit = std::chrono::seconds(5))
      : page_(page), limit_(limit) {}

  std::expected<window::WindowMetrics, std::string> metrics() override;
  std::expected<void, std::string> set_state(window::WindowState state) override;
  std::expected<void, std::string> set_outer_bounds(const window::Rect& outer) override;
  std::expected<void, std::string> start_dragging() override;
  bool reports_changes() const override;
  void destroy() override;

  // Told after every change the program makes to the window (its state, its rectangle), so that
  // the change is read back where the system does not report it.
  void set_on_changed(std::function<void()> on_changed) { on_changed_ = std::move(on_changed); }

  // The window's side on the desktop, where there is one: drags follow the pointer through it.
  void set_desktop(std::shared_ptr<DesktopWindow> desktop) { desktop_ = std::move(desktop); }
  // Outer size minus client size, in physical pixels (the engine window's own frame).
  std::expected<window::Size, std::string> chrome();

 private:
  struct Probe;
  std::expected<Probe, std::string> probe();
  std::expected<long, std::string> isolated_context();

  webview::Page* page_;
  std::chrono::milliseconds limit_;
  long context_ = 0;  // the isolated world's execution context; 0 until made
  std::shared_ptr<DesktopWindow> desktop_;
  std::function<void()> on_changed_;
};

}  // namespace qv::shell::app
