// The engine's connections to the X display pass through the program, so that the window
// manager's close requests to the program's windows reach the program instead of the engine.
//
// A window manager asks a window to close (Alt+F4, its close button, a pager's _NET_CLOSE_WINDOW)
// by sending its client a WM_DELETE_WINDOW client message (ICCCM 4.2.8.1). The engine would act on
// it at once: run the page's "beforeunload" handlers (with the engine's leave-page dialog for a
// page the user has used) and close. Only the program knows whether the page listens for the
// close, so the relay takes those messages out of what the display sends the engine and reports
// them; every other byte passes unchanged, descriptors included. The relay listens on a display
// socket of its own (abstract namespace, this user's processes only) and authorizes each
// connection to the real display itself.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace qv::x11 {

class CloseRelay {
 public:
  // Called on a relay thread with the window whose close the window manager asked for.
  using CloseHandler = std::function<void(std::uint32_t window)>;

  // Relays the display named by DISPLAY; fails with plain words where that display cannot be
  // relayed (no DISPLAY, a form of it the relay does not know, no socket name free).
  static std::expected<std::unique_ptr<CloseRelay>, std::string> start(CloseHandler on_close);
  ~CloseRelay();  // closes every relayed connection and ends the relay's threads
  CloseRelay(const CloseRelay&) = delete;
  CloseRelay& operator=(const CloseRelay&) = delete;

  // The DISPLAY value under which a client reaches the display through the relay.
  const std::string& display() const;

  // From now on, close requests to this window are taken and reported (any thread). Close
  // requests to every other window (the engine's popups) reach the engine as they are.
  void claim(std::uint32_t window);

 private:
  struct State;
  explicit CloseRelay(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace qv::x11
