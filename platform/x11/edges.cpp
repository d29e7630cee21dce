#include "platform/x11/edges.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace qv::x11 {

std::array<EdgeBand, kEdgeBands> edge_bands(const Box& window, const EdgeWidths& widths) {
  const int x = window.x, y = window.y, w = window.width, h = window.height;
  const int s = std::max(widths.side, 0);
  const int t = std::clamp(widths.top, 0, std::max(h, 0));
  // Corners never meet: at most half of each edge.
  const int c = std::clamp(widths.corner, 0, std::max(std::min(w, h) / 2, 0));
  const bool any = w > 0 && h > 0;
  auto band = [any](int bx, int by, int bw, int bh, Edge edge) {
    return any && bw > 0 && bh > 0 ? EdgeBand{{bx, by, bw, bh}, edge} : EdgeBand{{}, edge};
  };
  // Clockwise from the top-left corner; the order of the slots never changes.
  return {
      band(x - s, y, s, c, Edge::top_left),       // left of the client area, at its top
      band(x, y, c, t, Edge::top_left),           // the top band's left end
      band(x + c, y, w - 2 * c, t, Edge::top),    // the top band, inside the client area
      band(x + w - c, y, c, t, Edge::top_right),  // the top band's right end
      band(x + w, y, s, c, Edge::top_right),      // right of the client area, at its top
      band(x + w, y + c, s, h - 2 * c, Edge::right),
      band(x + w, y + h - c, s, c + s, Edge::bottom_right),
      band(x + w - c, y + h, c, s, Edge::bottom_right),
      band(x + c, y + h, w - 2 * c, s, Edge::bottom),
      band(x, y + h, c, s, Edge::bottom_left),
      band(x - s, y + h - c, s, c + s, Edge::bottom_left),
      band(x - s, y + c, s, h - 2 * c, Edge::left),
  };
}

long moveresize_direction(Edge edge) {
  // _NET_WM_MOVERESIZE_SIZE_TOPLEFT (0) clockwise to _NET_WM_MOVERESIZE_SIZE_LEFT (7).
  switch (edge) {
    case Edge::top_left: return 0;
    case Edge::top: return 1;
    case Edge::top_right: return 2;
    case Edge::right: return 3;
    case Edge::bottom_right: return 4;
    case Edge::bottom: return 5;
    case Edge::bottom_left: return 6;
    case Edge::left: return 7;
  }
  return 1;
}

unsigned int cursor_shape(Edge edge) {
  switch (edge) {
    case Edge::top_left: return XC_top_left_corner;
    case Edge::top: return XC_top_side;
    case Edge::top_right: return XC_top_right_corner;
    case Edge::right: return XC_right_side;
    case Edge::bottom_right: return XC_bottom_right_corner;
    case Edge::bottom: return XC_bottom_side;
    case Edge::bottom_left: return XC_bottom_left_corner;
    case Edge::left: return XC_left_side;
  }
  return XC_top_side;
}

namespace {
// The source indication of a request from an ordinary application.
constexpr long kSourceApplication = 1;
}  // namespace

struct ResizeEdges::Runner {
  Window window = 0;
  EdgeWidths widths;
  int wake = -1;  // eventfd: the owner wants the thread to end
  std::thread thread;

  // Thread-side state.
  ::Display* d = nullptr;
  bool lost = false;
  Window root = 0;
  Window top_level = 0;  // the window's ancestor on the root (the manager's frame, or itself)
  Atom net_supported = 0, net_wm_state = 0, max_vert = 0, max_horz = 0, fullscreen = 0, moveresize = 0,
       user_time = 0, user_time_window = 0;
  std::array<Window, kEdgeBands> bands{};
  std::array<EdgeBand, kEdgeBands> shown{};  // where each band is now; empty: unmapped
  std::vector<Cursor> cursors;
  bool gone = false;     // the window was destroyed
  bool offered = false;  // the manager offers _NET_WM_MOVERESIZE

  void run();
  bool open();
  void close();
  void find_top_level();
  bool offers();
  std::optional<Box> edge_box();
  void refresh();
  void handle(const XEvent& event, bool& dirty);
  void hand_over(const XButtonEvent& press);
};

std::unique_ptr<ResizeEdges> ResizeEdges::start(unsigned long window, EdgeWidths widths) {
  auto runner = std::make_unique<Runner>();
  runner->window = window;
  runner->widths = widths;
  runner->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (runner->wake < 0) return nullptr;
  Runner* raw = runner.get();
  runner->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<ResizeEdges>(new ResizeEdges(std::move(runner)));
}

ResizeEdges::ResizeEdges(std::unique_ptr<Runner> runner) : runner_(std::move(runner)) {}

ResizeEdges::~ResizeEdges() {
  const std::uint64_t one = 1;
  (void)::write(runner_->wake, &one, sizeof one);
  if (runner_->thread.joinable()) runner_->thread.join();
  ::close(runner_->wake);
}

void ResizeEdges::Runner::run() {
  if (!open()) return;
  refresh();
  while (!lost) {
    bool dirty = false;
    while (!lost && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      handle(event, dirty);
    }
    if (dirty && !lost) refresh();
    if (lost || XEventsQueued(d, QueuedAlready) > 0) continue;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
  }
  close();
}

bool ResizeEdges::Runner::open() {
  d = XOpenDisplay(nullptr);
  if (!d) return false;
  // A lost display ends the edges, not the program.
  XSetIOErrorExitHandler(d, [](::Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &lost);
  root = DefaultRootWindow(d);
  const char* names[] = {"_NET_SUPPORTED", "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_MOVERESIZE",
                         "_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW"};
  Atom a[std::size(names)];
  XInternAtoms(d, const_cast<char**>(names), static_cast<int>(std::size(names)), False, a);
  net_supported = a[0], net_wm_state = a[1], max_vert = a[2], max_horz = a[3], fullscreen = a[4], moveresize = a[5];
  user_time = a[6], user_time_window = a[7];

  // The manager's offer on the root, the window's place, state and life on the window.
  XSelectInput(d, root, PropertyChangeMask);
  XSelectInput(d, window, StructureNotifyMask | PropertyChangeMask);
  shown = edge_bands({}, widths);  // each slot's edge, no band shown
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // the program's own: no manager frames or moves them
    attributes.event_mask = ButtonPressMask;
    attributes.cursor = XCreateFontCursor(d, cursor_shape(shown[i].edge));
    cursors.push_back(attributes.cursor);
    bands[i] = XCreateWindow(d, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                             CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
  }
  find_top_level();
  offered = offers();
  return true;
}

void ResizeEdges::Runner::close() {
  if (!lost) {
    for (Window band : bands)
      if (band) XDestroyWindow(d, band);
    for (Cursor cursor : cursors) XFreeCursor(d, cursor);
    XCloseDisplay(d);
  }
  d = nullptr;
}

void ResizeEdges::Runner::find_top_level() {
  Window at = window;
  for (int depth = 0; depth < 16; ++depth) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, at, &r, &parent, &children, &count)) return;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    at = parent;
  }
  if (at == top_level) return;
  top_level = at;
  // Moves and restacks of the frame are heard as its own notices.
  if (top_level != window) XSelectInput(d, top_level, StructureNotifyMask);
}

bool ResizeEdges::Runner::offers() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, root, net_supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, moveresize) != atoms + count;
  }
  if (data) XFree(data);
  return found;
}

// The window's client area on the root while the edges belong there: the window is shown, and
// neither maximised nor full screen (the edges of a maximised window are the screen's).
std::optional<Box> ResizeEdges::Runner::edge_box() {
  XWindowAttributes attributes;
  if (gone || !XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool vert = false, horz = false, full = false;
  if (XGetWindowProperty(d, window, net_wm_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      vert = vert || atoms[i] == max_vert;
      horz = horz || atoms[i] == max_horz;
      full = full || atoms[i] == fullscreen;
    }
  }
  if (data) XFree(data);
  if ((vert && horz) || full) return std::nullopt;
  Box box{0, 0, attributes.width, attributes.height};
  Window child = 0;
  if (!XTranslateCoordinates(d, window, root, 0, 0, &box.x, &box.y, &child)) return std::nullopt;
  return box;
}

void ResizeEdges::Runner::refresh() {
  std::array<EdgeBand, kEdgeBands> wanted = edge_bands({}, widths);
  if (offered)
    if (const std::optional<Box> box = edge_box()) wanted = edge_bands(*box, widths);
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    const Box& b = wanted[i].box;
    const bool show = b.width > 0 && b.height > 0;
    if (!show) {
      if (shown[i].box.width > 0) XUnmapWindow(d, bands[i]);
    } else {
      XWindowChanges changes{};
      changes.x = b.x, changes.y = b.y, changes.width = b.width, changes.height = b.height;
      // Just above the window's frame: above the page, below every window above it. The frame
      // may be raised past the bands at any time; its notice brings them back up.
      changes.sibling = top_level;
      changes.stack_mode = Above;
      unsigned int mask = CWX | CWY | CWWidth | CWHeight;
      if (top_level) mask |= CWSibling | CWStackMode;
      XConfigureWindow(d, bands[i], mask, &changes);
      if (shown[i].box.width <= 0) XMapWindow(d, bands[i]);
    }
    shown[i].box = show ? b : Box{};
  }
  XFlush(d);
}

void ResizeEdges::Runner::handle(const XEvent& event, bool& dirty) {
  switch (event.type) {
    case ButtonPress: {
      const XButtonEvent& press = event.xbutton;
      if (press.button == Button1 && std::find(bands.begin(), bands.end(), press.window) != bands.end())
        hand_over(press);
      return;
    }
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
      dirty = dirty || event.xany.window == window || event.xany.window == top_level;
      return;
    case ReparentNotify:
      if (event.xreparent.window == window) {
        find_top_level();
        dirty = true;
      }
      return;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) {
        gone = true;
        dirty = true;
      }
      return;
    case PropertyNotify:
      if (event.xproperty.window == root && event.xproperty.atom == net_supported) {
        offered = offers();  // another manager took over
        dirty = true;
      }
      dirty = dirty || (event.xproperty.window == window && event.xproperty.atom == net_wm_state);
      return;
    default: return;
  }
}

// The press's implicit grab is the program's: let go of it and ask the manager to take the
// pointer from here, with the button still down, for a resize from the band's edge.
void ResizeEdges::Runner::hand_over(const XButtonEvent& press) {
  const auto at = std::find(bands.begin(), bands.end(), press.window) - bands.begin();
  // The press was the user's activity in the window, which the engine did not see. Saying so
  // also brings the manager's clock past the press: a manager that grabs the pointer with the
  // time of the last event it saw would otherwise ask for a grab older than the press's own,
  // which the server refuses.
  Window stamped = window;
  {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, user_time_window, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
      stamped = *reinterpret_cast<const Window*>(data);
    if (data) XFree(data);
  }
  const long time = static_cast<long>(press.time);
  XChangeProperty(d, stamped, user_time, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&time),
                  1);
  XUngrabPointer(d, press.time);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = moveresize;
  message.xclient.format = 32;
  message.xclient.data.l[0] = press.x_root;
  message.xclient.data.l[1] = press.y_root;
  message.xclient.data.l[2] = moveresize_direction(shown[static_cast<std::size_t>(at)].edge);
  message.xclient.data.l[3] = static_cast<long>(press.button);
  message.xclient.data.l[4] = kSourceApplication;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(d);
}

}  // namespace qv::x11
