#include "platform/x11/desktop.h"

#include "platform/x11/edges.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qv::x11 {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status; flag 2 says the
// decorations field counts.
constexpr long kMotifDecorationsFlag = 2;
constexpr int kIconicState = 3;

::Display* dpy(void* display) { return static_cast<::Display*>(display); }

// A window may go away between any two requests: its errors are expected and harmless. Xlib's
// handler is process-wide, so this one only swallows protocol errors and keeps nothing.
int ignore_error(::Display*, XErrorEvent*) { return 0; }
int ignore_io_error(::Display*) { return 0; }

// One property as a list of 32-bit items (longs in Xlib's interface), or nothing.
std::optional<std::vector<unsigned long>> read_longs(::Display* d, Window w, Atom property, Atom type,
                                                    long max_items = 1 << 20) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, max_items, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      actual == None || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands 32-bit items over as C longs, sign-extended: only the low 32 bits are the item.
  const auto* items = reinterpret_cast<const long*>(data);
  std::vector<unsigned long> out(count);
  for (unsigned long i = 0; i < count; ++i) out[i] = static_cast<unsigned long>(items[i]) & 0xffffffffUL;
  XFree(data);
  return out;
}

std::optional<std::string> read_bytes(::Display* d, Window w, Atom property) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, AnyPropertyType, &actual, &format, &count, &after, &data) !=
          Success ||
      actual == None || format != 8) {
    if (data) XFree(data);
    return std::nullopt;
  }
  std::string out(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return out;
}

void write_longs(::Display* d, Window w, Atom property, Atom type, const std::vector<unsigned long>& items) {
  XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

void write_bytes(::Display* d, Window w, Atom property, Atom type, std::string_view bytes) {
  XChangeProperty(d, w, property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

double scale_from_resources(::Display* d) {
  const char* resources = XResourceManagerString(d);
  if (!resources) return 1.0;
  std::string_view text(resources);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("Xft.dpi:")) continue;
    const double dpi = std::strtod(std::string(line.substr(8)).c_str(), nullptr);
    if (dpi >= 48 && dpi <= 960) return dpi / 96.0;
  }
  return 1.0;
}

::Display* open_display(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no X display (DISPLAY is not set)";
    return nullptr;
  }
  ::Display* d = XOpenDisplay(name);
  if (!d) error = "cannot open the X display " + std::string(name);
  XSetErrorHandler(ignore_error);
  XSetIOErrorHandler(ignore_io_error);
  return d;
}

// A broken connection is not the program's end (the engine's end is): mark it and go on.
void on_lost(::Display* d, bool* lost) {
  XSetIOErrorExitHandler(d, [](::Display*, void* flag) { *static_cast<bool*>(flag) = true; }, lost);
}

}  // namespace

std::vector<unsigned long> icon_cardinals(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (pixels == 0 || rgba.size() != pixels * 4) return {};
  std::vector<unsigned long> out;
  out.reserve(pixels + 2);
  out.push_back(width);
  out.push_back(height);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    out.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                  static_cast<unsigned long>(p[1]) << 8 | p[2]);
  }
  return out;
}

// ---- queries ----------------------------------------------------------------------------------

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::connect() {
  std::string error;
  ::Display* d = open_display(error);
  if (!d) return std::unexpected(std::move(error));
  std::unique_ptr<Desktop> desktop(new Desktop(d));
  on_lost(d, &desktop->lost_);
  return desktop;
}

Desktop::Desktop(void* display) : display_(display) {}

Desktop::~Desktop() {
  if (!lost_) XCloseDisplay(dpy(display_));
}

Screen Desktop::screen() {
  ::Display* d = dpy(display_);
  Screen s;
  s.bounds = {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  s.work_area = s.bounds;
  s.scale = scale_from_resources(d);
  if (lost_) return s;
  const Window root = DefaultRootWindow(d);
  auto areas = read_longs(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL);
  auto current = read_longs(d, root, XInternAtom(d, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL);
  const std::size_t desktop = current && !current->empty() ? (*current)[0] : 0;
  if (areas && areas->size() >= (desktop + 1) * 4) {
    const unsigned long* a = areas->data() + desktop * 4;
    Box work{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
    if (work.width > 0 && work.height > 0) s.work_area = work;
  }
  return s;
}

Pointer Desktop::pointer() {
  Pointer p;
  if (lost_) return p;
  ::Display* d = dpy(display_);
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &p.x, &p.y, &wx, &wy, &mask))
    p.primary_down = (mask & Button1Mask) != 0;
  return p;
}

// ---- the watched window -----------------------------------------------------------------------

struct WindowWatch::Watcher {
  ::Display* d = nullptr;
  Window root = 0;
  struct {
    Atom motif_hints, net_wm_name, utf8_string, net_wm_icon, net_wm_pid, net_wm_state, net_wm_state_hidden,
        net_wm_state_max_vert, net_wm_state_max_horz, wm_state, net_active_window;
  } atoms{};
  pid_t pid = 0;
  WindowLook look;
  StateHandler on_state;
  Window window = 0;
  bool lost = false;
  std::optional<WindowState> state;
  std::unique_ptr<ResizeEdges> edges;  // follows the window on a thread of its own
  int wake = -1;  // eventfd: the owner wants the thread to end
  std::thread thread;

  void run();
  void scan_existing();
  void consider(Window w);
  void take(Window w);
  void hold_property(Atom atom);
  std::optional<WindowState> read_state();
  bool handle(const XEvent& event);
  void process();
};

std::expected<std::unique_ptr<WindowWatch>, std::string> WindowWatch::start(pid_t pid, WindowLook look,
                                                                            StateHandler on_state) {
  auto w = std::make_unique<Watcher>();
  std::string error;
  w->d = open_display(error);
  if (!w->d) return std::unexpected(std::move(error));
  on_lost(w->d, &w->lost);
  w->root = DefaultRootWindow(w->d);
  const char* names[] = {"_MOTIF_WM_HINTS", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON", "_NET_WM_PID",
                         "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ", "WM_STATE", "_NET_ACTIVE_WINDOW"};
  Atom a[std::size(names)];
  XInternAtoms(w->d, const_cast<char**>(names), static_cast<int>(std::size(names)), False, a);
  w->atoms = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]};
  w->pid = pid;
  w->look = std::move(look);
  w->on_state = std::move(on_state);
  w->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->wake < 0) {
    XCloseDisplay(w->d);
    return std::unexpected(std::string("cannot make a wake-up descriptor"));
  }
  // New top-level windows are announced on the root; the active window too.
  XSelectInput(w->d, w->root, SubstructureNotifyMask | PropertyChangeMask);
  w->scan_existing();
  XFlush(w->d);
  Watcher* raw = w.get();
  w->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<WindowWatch>(new WindowWatch(std::move(w)));
}

WindowWatch::WindowWatch(std::unique_ptr<Watcher> watcher) : watcher_(std::move(watcher)) {}

WindowWatch::~WindowWatch() {
  const std::uint64_t one = 1;
  (void)::write(watcher_->wake, &one, sizeof one);
  if (watcher_->thread.joinable()) watcher_->thread.join();
  if (!watcher_->lost) XCloseDisplay(watcher_->d);
  ::close(watcher_->wake);
}

void WindowWatch::Watcher::run() {
  for (;;) {
    process();
    if (lost) return;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
  }
}

void WindowWatch::Watcher::scan_existing() {
  Window r = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &count)) return;
  std::vector<Window> tops(children, children + count);
  if (children) XFree(children);
  for (Window top : tops) {
    if (window) return;
    consider(top);
    // Under a reparenting window manager the engine's window sits inside the manager's frame.
    Window* inner = nullptr;
    unsigned int inner_count = 0;
    if (XQueryTree(d, top, &r, &parent, &inner, &inner_count)) {
      std::vector<Window> framed(inner, inner + inner_count);
      if (inner) XFree(inner);
      for (Window w : framed) {
        if (window) return;
        consider(w);
      }
    }
  }
}

// The engine's top-level window is the one of its process that carries a frame hint of its own
// and is no transient (dialog) window; its unmapped leader window has neither.
void WindowWatch::Watcher::consider(Window w) {
  if (window || lost) return;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, w, &attributes) || attributes.override_redirect || attributes.c_class != InputOutput)
    return;
  // Heard from before reading, so that a property written in between is not missed.
  XSelectInput(d, w, PropertyChangeMask);
  auto owner = read_longs(d, w, atoms.net_wm_pid, XA_CARDINAL);
  if (!owner || owner->empty()) return;  // not said yet: heard when it is
  if (static_cast<pid_t>((*owner)[0]) != pid) {
    XSelectInput(d, w, NoEventMask);
    return;
  }
  Window transient_for = 0;
  if (XGetTransientForHint(d, w, &transient_for) && transient_for != 0) return;
  if (!read_longs(d, w, atoms.motif_hints, atoms.motif_hints) && attributes.map_state != IsViewable) return;
  take(w);
}

void WindowWatch::Watcher::take(Window w) {
  window = w;
  if (look.resize_edges) edges = ResizeEdges::start(w, *look.resize_edges);
  XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask | FocusChangeMask);
  for (Atom atom : {atoms.motif_hints, static_cast<Atom>(XA_WM_NORMAL_HINTS), atoms.net_wm_name,
                    static_cast<Atom>(XA_WM_NAME), static_cast<Atom>(XA_WM_CLASS), atoms.net_wm_icon})
    hold_property(atom);
  XFlush(d);
  state = read_state();
  if (state && on_state) on_state(*state);
}

// Puts one property back to the look when the engine (or anyone) changed it. Reading first keeps
// the watch's own writes, which come back as property notices too, from looping.
void WindowWatch::Watcher::hold_property(Atom atom) {
  const Window w = window;
  if (atom == atoms.motif_hints) {
    if (!look.undecorated) return;
    auto hints = read_longs(d, w, atoms.motif_hints, atoms.motif_hints).value_or(std::vector<unsigned long>{});
    hints.resize(std::max<std::size_t>(hints.size(), 5), 0);
    if ((hints[0] & kMotifDecorationsFlag) && hints[2] == 0) return;
    hints[0] |= kMotifDecorationsFlag;
    hints[2] = 0;
    write_longs(d, w, atoms.motif_hints, atoms.motif_hints, hints);
  } else if (atom == XA_WM_NORMAL_HINTS) {
    if (look.min_width <= 0 && look.min_height <= 0) return;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied)) hints.flags = 0;
    if ((hints.flags & PMinSize) && hints.min_width >= look.min_width && hints.min_height >= look.min_height) return;
    if (!(hints.flags & PMinSize)) hints.min_width = hints.min_height = 0;
    hints.min_width = std::max(hints.min_width, look.min_width);
    hints.min_height = std::max(hints.min_height, look.min_height);
    hints.flags |= PMinSize;
    XSetWMNormalHints(d, w, &hints);
  } else if (atom == atoms.net_wm_name || atom == XA_WM_NAME) {
    if (look.title.empty() || read_bytes(d, w, atom) == look.title) return;
    write_bytes(d, w, atom, atoms.utf8_string, look.title);
  } else if (atom == XA_WM_CLASS) {
    if (look.res_class.empty()) return;
    const std::string wanted = look.res_name + '\0' + look.res_class + '\0';
    if (read_bytes(d, w, XA_WM_CLASS) == wanted) return;
    write_bytes(d, w, XA_WM_CLASS, XA_STRING, wanted);
  } else if (atom == atoms.net_wm_icon) {
    if (look.icon.empty()) return;
    if (read_longs(d, w, atoms.net_wm_icon, XA_CARDINAL, static_cast<long>(look.icon.size()) + 1) == look.icon) return;
    write_longs(d, w, atoms.net_wm_icon, XA_CARDINAL, look.icon);
  }
}

std::optional<WindowState> WindowWatch::Watcher::read_state() {
  if (!window || lost) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes)) return std::nullopt;
  WindowState s;
  s.window = static_cast<std::uint32_t>(window);
  Window child = 0;
  if (!XTranslateCoordinates(d, window, root, 0, 0, &s.outer.x, &s.outer.y, &child)) return std::nullopt;
  s.outer.width = attributes.width;
  s.outer.height = attributes.height;
  if (auto wm = read_longs(d, window, atoms.wm_state, atoms.wm_state, 2); wm && !wm->empty())
    s.minimized = (*wm)[0] == kIconicState;
  if (auto net = read_longs(d, window, atoms.net_wm_state, XA_ATOM)) {
    auto has = [&](Atom a) { return std::find(net->begin(), net->end(), a) != net->end(); };
    s.minimized = s.minimized || has(atoms.net_wm_state_hidden);
    s.maximized = has(atoms.net_wm_state_max_vert) && has(atoms.net_wm_state_max_horz);
  }
  // Focused when the input focus is the window or lies inside it.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 16; ++depth) {
    if (focus == window) {
      s.focused = true;
      break;
    }
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, focus, &r, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    focus = parent;
  }
  return s;
}

void WindowWatch::Watcher::process() {
  // The readings below may read further events ahead: they are handled before waiting again,
  // since the connection's descriptor does not wake the thread for events already read.
  do {
    bool changed = false;
    while (!lost && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      changed = handle(event) || changed;
    }
    if (changed && window && !lost) {
      XFlush(d);
      if (auto now = read_state(); now && now != state) {
        state = now;
        if (on_state) on_state(*now);
      }
    }
  } while (!lost && XEventsQueued(d, QueuedAlready) > 0);
}

bool WindowWatch::Watcher::handle(const XEvent& event) {
  switch (event.type) {
    case CreateNotify:
      if (event.xcreatewindow.parent == root && !window) consider(event.xcreatewindow.window);
      return false;
    case PropertyNotify: {
      const XPropertyEvent& p = event.xproperty;
      if (window && p.window == window) {
        hold_property(p.atom);
        XFlush(d);
        return p.atom == atoms.wm_state || p.atom == atoms.net_wm_state;
      }
      if (p.window == root) return window && p.atom == atoms.net_active_window;
      if (!window) consider(p.window);
      return false;
    }
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case ReparentNotify:
    case FocusIn:
    case FocusOut:
      return window && event.xany.window == window;
    case DestroyNotify:
      if (window && event.xdestroywindow.window == window) {
        window = 0;
        state.reset();
        edges.reset();
      }
      return false;
    default: return false;
  }
}

}  // namespace qv::x11
