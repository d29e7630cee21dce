// One connection to the X display, owned by the thread that opened it: opened, used and closed
// there and nowhere else (Xlib's locks belong to that thread). A thread that needs X opens its
// own. The connection notices when the display goes away; from then on nothing is sent on it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Xlib's own types, without its macros in every file that includes this one.
struct _XDisplay;
union _XEvent;

namespace qv::x11 {

using WindowId = unsigned long;  // an X window (XID)
using AtomId = unsigned long;

// The X authority file's reader (libXau, which Xlib uses to connect) keeps its file name in a
// buffer of its own shared by all threads: whatever connects or reads the authority file holds
// this lock meanwhile.
std::mutex& authority_lock();

class Connection {
 public:
  // Connects to the display named by DISPLAY; fails with plain words where there is none.
  static std::expected<std::unique_ptr<Connection>, std::string> open();
  ~Connection();  // closes the connection unless the display was lost
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* display() const { return display_; }
  // The display's name as DISPLAY gave it (":1").
  const std::string& name() const { return name_; }
  WindowId root() const;
  int fd() const;
  // Whether the display went away (the server ended, or the connection broke); nothing may be
  // sent on the connection then.
  bool lost() const { return lost_; }
  // Whether the display is still there, told by the connection's socket alone: once the server
  // hung up, the connection counts as lost before any Xlib call meets the broken connection
  // (Xlib's own path for that is not clean with threads).
  bool alive();

  AtomId atom(const char* name);

  // One property as a list of 32-bit items (longs in Xlib's interface), or nothing.
  std::optional<std::vector<unsigned long>> read_longs(WindowId w, AtomId property, AtomId type,
                                                       long max_items = 1 << 20);
  std::optional<std::string> read_bytes(WindowId w, AtomId property);
  void write_longs(WindowId w, AtomId property, AtomId type, const std::vector<unsigned long>& items);
  void write_bytes(WindowId w, AtomId property, AtomId type, std::string_view bytes);
  // The process that says it owns a window (_NET_WM_PID), or 0.
  long window_pid(WindowId w);
  // Whether the window manager says it supports an EWMH atom (_NET_SUPPORTED).
  bool supported(const char* name);
  void flush();

 private:
  Connection(_XDisplay* display, std::string name);
  _XDisplay* display_;
  std::string name_;
  bool lost_ = false;
};

}  // namespace qv::x11
