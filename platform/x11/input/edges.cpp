#include "platform/x11/input/edges.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>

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
    case Edge::top_left:
      return 0;
    case Edge::top:
      return 1;
    case Edge::top_right:
      return 2;
    case Edge::right:
      return 3;
    case Edge::bottom_right:
      return 4;
    case Edge::bottom:
      return 5;
    case Edge::bottom_left:
      return 6;
    case Edge::left:
      return 7;
  }
  return 1;
}

unsigned int cursor_shape(Edge edge) {
  switch (edge) {
    case Edge::top_left:
      return XC_top_left_corner;
    case Edge::top:
      return XC_top_side;
    case Edge::top_right:
      return XC_top_right_corner;
    case Edge::right:
      return XC_right_side;
    case Edge::bottom_right:
      return XC_bottom_right_corner;
    case Edge::bottom:
      return XC_bottom_side;
    case Edge::bottom_left:
      return XC_bottom_left_corner;
    case Edge::left:
      return XC_left_side;
  }
  return XC_top_side;
}

namespace {
// The source indication of a request from an ordinary application.
constexpr long kSourceApplication = 1;
}  // namespace

void ResizeEdges::make_bands(Connection& c) {
  if (bands_[0]) return;
  ::Display* d = c.display();
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // the program's own: no manager frames or moves them
    attributes.event_mask = ButtonPressMask;
    // The cursor lives as long as the band that shows it.
    attributes.cursor = XCreateFontCursor(d, cursor_shape(shown_[i].edge));
    bands_[i] = XCreateWindow(d, c.root(), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
    XFreeCursor(d, attributes.cursor);
  }
}

void ResizeEdges::found(Connection& c, WindowId window) {
  if (c.lost()) return;
  window_ = window;
  top_level_ = 0;
  make_bands(c);
  // The watch may have taken a band for a window of no interest while it had no window, and
  // stopped hearing it: the bands' presses are selected again.
  for (WindowId band : bands_) XSelectInput(c.display(), band, ButtonPressMask);
  find_top_level(c);
  if (!offered_) offered_ = c.supported("_NET_WM_MOVERESIZE");
  refresh(c);
}

void ResizeEdges::gone(Connection& c, WindowId) {
  window_ = top_level_ = 0;
  dirty_ = false;
  if (!c.lost()) refresh(c);  // a window that is gone has no edges
}

void ResizeEdges::find_top_level(Connection& c) {
  ::Display* d = c.display();
  Window at = window_;
  for (int depth = 0; depth < 16; ++depth) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, at, &r, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == c.root() || parent == 0) break;
    at = parent;
  }
  top_level_ = at;
}

// The window's client area on the root while the edges belong there: the window is shown, and
// neither maximised nor full screen (the edges of a maximised window are the screen's).
std::optional<Box> ResizeEdges::edge_box(Connection& c) {
  ::Display* d = c.display();
  XWindowAttributes attributes;
  if (!window_ || !XGetWindowAttributes(d, window_, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  if (auto net = c.read_longs(window_, c.atom("_NET_WM_STATE"), XA_ATOM)) {
    auto has = [&](const char* name) { return std::ranges::find(*net, c.atom(name)) != net->end(); };
    if ((has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ")) || has("_NET_WM_STATE_FULLSCREEN"))
      return std::nullopt;
  }
  Box box{0, 0, attributes.width, attributes.height};
  Window child = 0;
  if (!XTranslateCoordinates(d, window_, c.root(), 0, 0, &box.x, &box.y, &child)) return std::nullopt;
  return box;
}

void ResizeEdges::refresh(Connection& c) {
  dirty_ = false;
  if (!bands_[0]) return;
  ::Display* d = c.display();
  std::array<EdgeBand, kEdgeBands> wanted = edge_bands({}, widths_);
  if (offered_.value_or(false))
    if (const std::optional<Box> box = edge_box(c)) wanted = edge_bands(*box, widths_);
  for (std::size_t i = 0; i < kEdgeBands; ++i) {
    const Box& b = wanted[i].box;
    const bool show = b.width > 0 && b.height > 0;
    if (!show) {
      if (shown_[i].box.width > 0) XUnmapWindow(d, bands_[i]);
    } else {
      XWindowChanges changes{};
      changes.x = b.x, changes.y = b.y, changes.width = b.width, changes.height = b.height;
      // Just above the window's frame: above the page, below every window above it. The frame
      // may be raised past the bands at any time; its notice brings them back up.
      changes.sibling = top_level_;
      changes.stack_mode = Above;
      unsigned int mask = CWX | CWY | CWWidth | CWHeight;
      if (top_level_) mask |= CWSibling | CWStackMode;
      XConfigureWindow(d, bands_[i], mask, &changes);
      if (shown_[i].box.width <= 0) XMapWindow(d, bands_[i]);
    }
    shown_[i].box = show ? b : Box{};
  }
  c.flush();
}

void ResizeEdges::event(Connection& c, _XEvent& e) {
  if (!bands_[0]) return;
  const XEvent& event = e;
  switch (event.type) {
    case ButtonPress: {
      const XButtonEvent& press = event.xbutton;
      const auto at = std::ranges::find(bands_, press.window);
      if (at != bands_.end() && window_)
        hand_over(c, static_cast<std::size_t>(at - bands_.begin()), press.x_root, press.y_root, press.button,
                  press.time);
      return;
    }
    case ConfigureNotify:
      // The window's own notices, and its frame's (heard on the root): moved, resized or restacked.
      dirty_ = dirty_ || (window_ && (event.xconfigure.window == window_ || event.xconfigure.window == top_level_));
      return;
    case MapNotify:
    case UnmapNotify:
      dirty_ = dirty_ || (window_ && (event.xany.window == window_ || event.xany.window == top_level_));
      return;
    case ReparentNotify:
      if (window_ && event.xreparent.window == window_) {
        find_top_level(c);
        dirty_ = true;
      }
      return;
    case PropertyNotify:
      if (event.xproperty.window == c.root() && event.xproperty.atom == c.atom("_NET_SUPPORTED")) {
        offered_ = c.supported("_NET_WM_MOVERESIZE");  // another manager took over
        dirty_ = true;
      }
      dirty_ =
          dirty_ || (window_ && event.xproperty.window == window_ && event.xproperty.atom == c.atom("_NET_WM_STATE"));
      return;
    default:
      return;
  }
}

void ResizeEdges::settled(Connection& c) {
  if (dirty_) refresh(c);
}

// The press's implicit grab is the program's: let go of it and ask the manager to take the
// pointer from here, with the button still down, for a resize from the band's edge.
void ResizeEdges::hand_over(Connection& c, std::size_t band, int x, int y, unsigned int button, unsigned long time) {
  if (button != Button1) return;
  ::Display* d = c.display();
  // The press was the user's activity in the window, which the engine did not see. Saying so
  // also brings the manager's clock past the press: a manager that grabs the pointer with the
  // time of the last event it saw would otherwise ask for a grab older than the press's own,
  // which the server refuses.
  WindowId stamped = window_;
  if (auto user_time_window = c.read_longs(window_, c.atom("_NET_WM_USER_TIME_WINDOW"), XA_WINDOW, 1);
      user_time_window && !user_time_window->empty())
    stamped = (*user_time_window)[0];
  c.write_longs(stamped, c.atom("_NET_WM_USER_TIME"), XA_CARDINAL, {time});
  XUngrabPointer(d, time);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window_;
  message.xclient.message_type = c.atom("_NET_WM_MOVERESIZE");
  message.xclient.format = 32;
  message.xclient.data.l[0] = x;
  message.xclient.data.l[1] = y;
  message.xclient.data.l[2] = moveresize_direction(shown_[band].edge);
  message.xclient.data.l[3] = static_cast<long>(button);
  message.xclient.data.l[4] = kSourceApplication;
  XSendEvent(d, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  c.flush();
}

}  // namespace qv::x11
