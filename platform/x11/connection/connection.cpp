/*
 * Wraps one Xlib display connection around a lost flag that each call checks before touching the
 * display. open connects under the shared authority lock and points Xlib's per-display exit
 * handler at that flag, so a broken connection sets it instead of taking Xlib's default exit.
 * alive also sets the flag when the socket reports a hang-up. Property reads copy Xlib's buffer
 * into owned values and free the buffer on every path.
 */
#include "platform/x11/connection/connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace qv::x11 {
namespace {

// A window may go away between any two requests: its errors are expected and harmless. Xlib's
// handlers are process-wide, so they are set once and keep nothing.
int ignore_error(::Display*, XErrorEvent*) { return 0; }
int ignore_io_error(::Display*) { return 0; }

// call_once installs the handlers exactly once, even when several threads open their first
// connection at the same time.
void set_handlers_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(ignore_io_error);
  });
}

}  // namespace

std::mutex& authority_lock() {
  static std::mutex lock;
  return lock;
}

std::expected<std::unique_ptr<Connection>, std::string> Connection::open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::unexpected(std::string("no X display (DISPLAY is not set)"));
  set_handlers_once();
  ::Display* d = nullptr;
  {
    // XOpenDisplay reads the authority file, so it runs under the lock.
    std::lock_guard guard(authority_lock());
    d = XOpenDisplay(name);
  }
  if (!d) return std::unexpected("cannot open the X display " + std::string(name));
  // The Connection lives on the heap before the exit handler is set, so &c->lost_ keeps its
  // address when the pointer is returned.
  std::unique_ptr<Connection> c(new Connection(d, name));
  // A broken connection is not the program's end by itself: mark it; whoever uses the
  // connection sees it and says so.
  XSetIOErrorExitHandler(
      d, [](::Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &c->lost_);
  return c;
}

Connection::Connection(_XDisplay* display, std::string name) : display_(display), name_(std::move(name)) {}

Connection::~Connection() {
  // A lost display is not closed, because closing would send on the broken connection.
  if (!lost_) XCloseDisplay(display_);
}

WindowId Connection::root() const { return DefaultRootWindow(display_); }
int Connection::fd() const { return ConnectionNumber(display_); }

bool Connection::alive() {
  if (lost_) return false;
  // A zero timeout means the check never blocks. Readable data alone does not mark the connection
  // lost; only a hang-up or an error does.
  pollfd p{fd(), POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) lost_ = true;
  return !lost_;
}

// When the connection is lost, this returns None (0), which matches no real atom.
AtomId Connection::atom(const char* name) { return lost_ ? None : XInternAtom(display_, name, False); }

void Connection::flush() {
  if (!lost_) XFlush(display_);
}

std::optional<std::vector<unsigned long>> Connection::read_longs(WindowId w, AtomId property, AtomId type,
                                                                 long max_items) {
  if (lost_) return std::nullopt;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A failed request, an absent property (actual None) or a format other than 32 all give nothing.
  if (XGetWindowProperty(display_, w, property, 0, max_items, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      actual == None || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands 32-bit items over as C longs, sign-extended: only the low 32 bits are the item.
  const auto* items = reinterpret_cast<const long*>(data);
  std::vector<unsigned long> out(count);
  // For example, the item 0xFFFFFFFF arrives as the 64-bit long -1, and the mask gives back
  // 0xFFFFFFFF.
  for (unsigned long i = 0; i < count; ++i) out[i] = static_cast<unsigned long>(items[i]) & 0xffffffffUL;
  XFree(data);
  return out;
}

std::optional<std::string> Connection::read_bytes(WindowId w, AtomId property) {
  if (lost_) return std::nullopt;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so at most 16384 bytes are read; anything longer is cut
  // off.
  if (XGetWindowProperty(display_, w, property, 0, 4096, False, AnyPropertyType, &actual, &format, &count, &after,
                         &data) != Success ||
      actual == None || format != 8) {
    if (data) XFree(data);
    return std::nullopt;
  }
  std::string out(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return out;
}

void Connection::write_longs(WindowId w, AtomId property, AtomId type, const std::vector<unsigned long>& items) {
  if (lost_) return;
  // With format 32, Xlib reads each item as a long, which matches the unsigned long elements.
  XChangeProperty(display_, w, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

void Connection::write_bytes(WindowId w, AtomId property, AtomId type, std::string_view bytes) {
  if (lost_) return;
  XChangeProperty(display_, w, property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

long Connection::window_pid(WindowId w) {
  auto owner = read_longs(w, atom("_NET_WM_PID"), XA_CARDINAL, 1);
  // A missing or empty property gives 0.
  return owner && !owner->empty() ? static_cast<long>((*owner)[0]) : 0;
}

bool Connection::supported(const char* name) {
  // An absent property, or a lost connection, makes read_longs return nothing, so this returns
  // false.
  auto atoms = read_longs(root(), atom("_NET_SUPPORTED"), XA_ATOM);
  return atoms && std::ranges::find(*atoms, atom(name)) != atoms->end();
}

}  // namespace qv::x11
