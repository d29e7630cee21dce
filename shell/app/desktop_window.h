// A window on a desktop that reports on it (X11): its window events and size correction from the
// window manager's own notices, the scale the engine really draws it at, and the software move
// that follows the pointer while a drag region is held (the engine holds the pointer grab, so the
// window manager cannot run a move of its own). Moves go through the desktop in physical pixels:
// a move never changes the size.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app/event_loop.h"
#include "shell/window/desktop.h"
#include "shell/window/windows.h"

namespace qv::shell::app {

class DesktopWindow {
 public:
  // `monitor` carries the scale the window was placed at; `on_engine_scale`, when given, is told
  // the engine's own scale for the window once, if it differs.
  DesktopWindow(std::shared_ptr<EventLoop> loop, std::shared_ptr<window::Windows> windows,
                std::shared_ptr<window::Desktop> desktop, std::string label, window::Monitor monitor,
                std::function<void(double)> on_engine_scale = nullptr);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // A reading of the window manager's side. Sends "shell://resize", "shell://move",
  // "shell://focus" and "shell://blur" as they change (no move while minimised) and puts a client
  // area sized past its limits back within them. Loop thread.
  void update(const window::DesktopState& state);
  double scale() const { return monitor_.scale; }

  // Moves the window with the pointer from now until its primary button is released; nothing
  // when it is already released or the window is maximised. Loop thread.
  void start_drag();
  bool dragging() const { return timer_ >= 0; }
  // Whether the desktop has reported the window yet (its events then come from here).
  bool following() const { return last_.has_value(); }

 private:
  void drag_step();
  void stop_drag();
  void check_scale();
  void check_scale_later();

  std::shared_ptr<EventLoop> loop_;
  std::shared_ptr<window::Windows> windows_;
  std::shared_ptr<window::Desktop> desktop_;
  std::string label_;
  window::Monitor monitor_;
  std::function<void(double)> on_engine_scale_;
  int scale_checks_ = 6;  // asks left for the engine's scale (a page that is busy or still
                          // loading may not answer; asked again a little later)
  int scale_timer_ = -1;
  std::uint64_t window_ = 0;
  std::optional<window::WindowMetrics> last_;
  int timer_ = -1;  // the drag's beat
  window::Point pointer_from_, window_from_, placed_;
};

}  // namespace qv::shell::app
