// Follows the windows whose system does not report their changes, and tells the page of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/app/event_loop.h"
#include "shell/window/native_window.h"
#include "shell/window/windows.h"

namespace qv::shell::app {

// Follows the windows whose system does not report their changes (the engine alone, headless):
// reads a window's metrics when the engine tells that it may have changed and after the program's
// own changes to it, sends "shell://resize", "shell://move", "shell://focus" and "shell://blur"
// as they change and puts a client area sized past its limits back within them. Nothing is read
// while nothing happens; its timer runs only while a change of the program's is being carried out.
class WindowFollower {
 public:
  // `settle`: after a change of the program's, the delays (from that change) of the readings
  // that follow the engine while it carries the change out.
  WindowFollower(std::shared_ptr<EventLoop> loop, std::shared_ptr<window::Windows> windows,
                 std::vector<std::chrono::milliseconds> settle = {std::chrono::milliseconds(100),
                                                                  std::chrono::milliseconds(400)});
  ~WindowFollower();
  WindowFollower(const WindowFollower&) = delete;
  WindowFollower& operator=(const WindowFollower&) = delete;

  // The first reading, now. Loop thread only.
  void start();
  void stop();

  // The engine told that a window may have changed: the windows are read once the loop is free
  // (once for a burst). Loop thread only.
  void changed();
  // The program changed a window: read now, and again while the engine carries it out. A change
  // the follower makes itself (a size put back) is followed by the engine's own notices only.
  // Loop thread only.
  void acted();

 private:
  void read_soon();
  void tick();
  void arm_settle();

  std::shared_ptr<EventLoop> loop_;
  std::shared_ptr<window::Windows> windows_;
  std::vector<std::chrono::milliseconds> settle_;
  bool started_ = false;
  bool queued_ = false;  // a reading is posted to the loop
  bool busy_ = false;    // a reading waits for the engine, which may run other work meanwhile
  bool again_ = false;   // a change was told while reading
  int timer_ = -1;       // the settle readings' timer, open only while they are due
  std::size_t next_settle_ = 0;
  std::chrono::steady_clock::time_point acted_at_;
  // Alive while the follower is: work posted to the loop checks it before running.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unordered_map<std::string, window::WindowMetrics> last_;
};

}  // namespace qv::shell::app
