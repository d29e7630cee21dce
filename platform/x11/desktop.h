// The desktop as the program's main thread asks it: where a new window belongs, the pointer, and
// moves of the engine's window. One connection, opened, used and closed on the thread that
// connected; each question is answered by its concern's module.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/connection/connection.h"
#include "platform/x11/input/pointer.h"
#include "platform/x11/monitors/monitors.h"

namespace qv::x11 {

class Desktop {
 public:
  static std::expected<std::unique_ptr<Desktop>, std::string> connect();

  // The primary monitor, its part of the work area, and the scale the engine is expected to use.
  Screen screen() { return read_screen(*c_); }
  Pointer pointer() { return read_pointer(*c_); }
  // Puts the window's client area's top-left corner at (x, y), keeping its size, as a move of the
  // user's.
  void move(WindowId window, int x, int y);
  // Why the desktop is gone ("the X display :1 was lost"), or nothing while it is there.
  std::optional<std::string> lost();

 private:
  explicit Desktop(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
  std::unique_ptr<Connection> c_;
};

}  // namespace qv::x11
