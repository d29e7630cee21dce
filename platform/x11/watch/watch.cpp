#include "platform/x11/watch/watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace qv::x11 {

namespace {

constexpr int kIconicState = 3;
// _NET_MOVERESIZE_WINDOW: which of x, y, width, height count, and who asks (2: on the user's
// behalf, like a pager; managers keep an application's own moves on the screen).
constexpr long kMoveResizeX = 1 << 8, kMoveResizeY = 1 << 9, kMoveResizeWidth = 1 << 10, kMoveResizeHeight = 1 << 11,
               kSourceUser = 2 << 12;
// How long after the first map the window's place is still put right: the manager may have
// placed it its own way; later moves are the user's.
constexpr auto kPlacingTime = std::chrono::seconds(3);
constexpr int kPlacingTries = 4;
// How deep the window tree is searched for a window already there (frame, container, client and
// a level to spare).
constexpr int kTreeDepth = 4;

}  // namespace

void move_resize(Connection& c, WindowId w, int x, int y, std::optional<std::pair<int, int>> size) {
  if (c.lost()) return;
  ::Display* d = c.display();
  if (!c.supported("_NET_MOVERESIZE_WINDOW")) {
    if (size) XMoveResizeWindow(d, w, x, y, static_cast<unsigned>(size->first), static_cast<unsigned>(size->second));
    else XMoveWindow(d, w, x, y);
    return;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = c.atom("_NET_MOVERESIZE_WINDOW");
  e.xclient.format = 32;
  // Static gravity: the position is the client area's own, whatever frame the manager keeps.
  e.xclient.data.l[0] =
      StaticGravity | kMoveResizeX | kMoveResizeY | kSourceUser | (size ? kMoveResizeWidth | kMoveResizeHeight : 0);
  e.xclient.data.l[1] = x;
  e.xclient.data.l[2] = y;
  e.xclient.data.l[3] = size ? size->first : 0;
  e.xclient.data.l[4] = size ? size->second : 0;
  XSendEvent(d, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

struct WindowWatch::Watcher {
  WatchSettings settings;
  int wake = -1;  // eventfd: the owner stops the thread or brings a change
  std::atomic<bool> stopping{false};
  std::mutex change_lock;
  std::optional<std::pair<WindowLook, std::optional<Box>>> pending;  // under change_lock
  std::thread thread;

  // The watch's thread only, from here on.
  std::unique_ptr<Connection> c;
  WindowId window = 0;
  std::optional<WatchedWindow> state;
  std::unordered_set<WindowId> refused;  // windows known not to be the engine's
  std::optional<std::chrono::steady_clock::time_point> mapped_at;
  int placing_tries = 0;
  bool placed_once = false;

  void run(std::promise<std::string> opened);
  void scan_existing();
  void scan_tree(WindowId parent, int depth);
  void consider(WindowId w);
  void take(WindowId w, bool viewable);
  void put_place();
  std::optional<WatchedWindow> read_state();
  void tell(const WatchedWindow& now);
  bool handle(XEvent& event);
  void process();
  void apply_change();
};

std::expected<std::unique_ptr<WindowWatch>, std::string> WindowWatch::start(WatchSettings settings) {
  auto w = std::make_shared<Watcher>();
  w->settings = std::move(settings);
  w->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->wake < 0) return std::unexpected(std::string("cannot make a wake-up descriptor"));
  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  w->thread = std::thread([w = w.get(), opened = std::move(opened)]() mutable { w->run(std::move(opened)); });
  if (std::string error = result.get(); !error.empty()) {
    w->thread.join();
    ::close(w->wake);
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<WindowWatch>(new WindowWatch(std::move(w)));
}

WindowWatch::WindowWatch(std::shared_ptr<Watcher> watcher) : watcher_(std::move(watcher)) {}

WindowWatch::~WindowWatch() {
  watcher_->stopping = true;
  const std::uint64_t one = 1;
  (void)::write(watcher_->wake, &one, sizeof one);
  if (watcher_->thread.joinable()) watcher_->thread.join();
  ::close(watcher_->wake);
}

void WindowWatch::change(WindowLook look, std::optional<Box> place) {
  {
    std::lock_guard lock(watcher_->change_lock);
    watcher_->pending.emplace(std::move(look), place);
  }
  const std::uint64_t one = 1;
  (void)::write(watcher_->wake, &one, sizeof one);
}

void WindowWatch::Watcher::run(std::promise<std::string> opened) {
  auto connected = Connection::open();
  if (!connected) {
    opened.set_value(std::move(connected.error()));
    return;
  }
  c = std::move(*connected);
  // New top-level windows are announced on the root (before they are mapped); so are the active
  // window and the manager's client list.
  XSelectInput(c->display(), c->root(), SubstructureNotifyMask | PropertyChangeMask);
  scan_existing();
  c->flush();
  opened.set_value(std::string());
  for (;;) {
    process();
    if (c->lost()) {
      if (settings.on_lost) settings.on_lost(c->name());
      break;
    }
    pollfd fds[2] = {{c->fd(), POLLIN | POLLRDHUP, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) && !c->alive()) {
      if (settings.on_lost) settings.on_lost(c->name());
      break;
    }
    if (fds[1].revents) {
      std::uint64_t count = 0;
      (void)::read(wake, &count, sizeof count);
      if (stopping) break;
      apply_change();
    }
  }
  c.reset();  // closed on the thread that opened it
}

void WindowWatch::Watcher::apply_change() {
  std::optional<std::pair<WindowLook, std::optional<Box>>> change;
  {
    std::lock_guard lock(change_lock);
    change.swap(pending);
  }
  if (!change) return;
  settings.look = std::move(change->first);
  settings.place = change->second;
  if (!window) return;
  put_look(*c, window, settings.look);
  if (settings.place)
    move_resize(*c, window, settings.place->x, settings.place->y,
                std::pair(settings.place->width, settings.place->height));
  c->flush();
}

void WindowWatch::Watcher::scan_existing() {
  for (const char* list : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
    if (auto clients = c->read_longs(c->root(), c->atom(list), XA_WINDOW))
      for (unsigned long w : *clients) consider(w);
  }
  if (!window) scan_tree(c->root(), 0);
}

// Managers nest the client at different depths (openbox: frame, client; icewm: frame, container,
// client): every level is looked at.
void WindowWatch::Watcher::scan_tree(WindowId parent, int depth) {
  if (window || depth >= kTreeDepth || c->lost()) return;
  Window r = 0, p = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(c->display(), parent, &r, &p, &children, &count)) return;
  std::vector<Window> list(children, children + count);
  if (children) XFree(children);
  for (Window w : list) {
    if (window) return;
    if (depth == 0) XSelectInput(c->display(), w, PropertyChangeMask);
    consider(w);
    scan_tree(w, depth + 1);
  }
}

// The engine's top-level window is the one of its process that is neither override-redirect nor
// transient (a dialog) and says what kind of window it is (window type or frame hint) or is
// shown; its leader window does neither.
void WindowWatch::Watcher::consider(WindowId w) {
  if (window || c->lost() || refused.contains(w)) return;
  ::Display* d = c->display();
  XWindowAttributes attributes;
  // Another client's window: no more of its notices.
  auto refuse = [&] {
    refused.insert(w);
    XSelectInput(d, w, NoEventMask);
  };
  if (!XGetWindowAttributes(d, w, &attributes) || attributes.override_redirect || attributes.c_class != InputOutput)
    return refuse();
  const long owner = c->window_pid(w);
  if (owner == 0) return;  // not said yet: heard when it is
  if (owner != static_cast<long>(settings.pid)) return refuse();
  Window transient_for = 0;
  if (XGetTransientForHint(d, w, &transient_for) && transient_for != 0) return;
  const bool viewable = attributes.map_state == IsViewable;
  const bool typed = c->read_longs(w, c->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 1).has_value() ||
                     c->read_longs(w, c->atom("_MOTIF_WM_HINTS"), c->atom("_MOTIF_WM_HINTS"), 1).has_value();
  if (!typed && !viewable) return;
  take(w, attributes.map_state != IsUnmapped);
}

void WindowWatch::Watcher::take(WindowId w, bool mapped) {
  window = w;
  refused.clear();
  ::Display* d = c->display();
  XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask | FocusChangeMask);
  put_look(*c, w, settings.look);
  if (!mapped) {
    // Not mapped yet: the manager takes the window at this size and place when it maps it.
    if (settings.place) {
      const Box& p = *settings.place;
      XMoveResizeWindow(d, w, p.x, p.y, static_cast<unsigned>(p.width), static_cast<unsigned>(p.height));
    }
    // The engine asked for the frame it would get before the look was on; a manager that answered
    // then keeps telling that frame. Asked again now.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = c->atom("_NET_REQUEST_FRAME_EXTENTS");
    e.xclient.format = 32;
    XSendEvent(d, c->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  if (mapped) {
    mapped_at = std::chrono::steady_clock::now();
    placing_tries = kPlacingTries;
  }
  for (auto& hook : settings.hooks) hook->found(*c, w);
  c->flush();
  state = read_state();
  if (state) tell(*state);
  put_place();
}

// Puts the window where it belongs while the manager is still settling it after its first map: a
// manager that put a title bar on at map time (or when the engine asked for one after) keeps its
// height when the decorations go. Until the window was once where it belongs any difference is
// put right; after that only a size the manager changed, so that the user's early moves stand.
void WindowWatch::Watcher::put_place() {
  if (!settings.place || !state || !mapped_at || placing_tries <= 0) return;
  if (std::chrono::steady_clock::now() - *mapped_at > kPlacingTime) {
    placing_tries = 0;
    return;
  }
  const Box& p = *settings.place;
  if (state->outer == p) {
    placed_once = true;
    return;
  }
  if (state->minimized || state->maximized) return;
  if (placed_once && state->outer.width == p.width && state->outer.height == p.height) return;
  --placing_tries;
  move_resize(*c, window, p.x, p.y, std::pair(p.width, p.height));
  c->flush();
}

std::optional<WatchedWindow> WindowWatch::Watcher::read_state() {
  if (!window || c->lost()) return std::nullopt;
  ::Display* d = c->display();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes)) return std::nullopt;
  WatchedWindow s;
  s.window = window;
  Window child = 0;
  if (!XTranslateCoordinates(d, window, c->root(), 0, 0, &s.outer.x, &s.outer.y, &child)) return std::nullopt;
  s.outer.width = attributes.width;
  s.outer.height = attributes.height;
  const AtomId wm_state = c->atom("WM_STATE");
  if (auto wm = c->read_longs(window, wm_state, wm_state, 2); wm && !wm->empty())
    s.minimized = (*wm)[0] == kIconicState;
  if (auto net = c->read_longs(window, c->atom("_NET_WM_STATE"), XA_ATOM)) {
    auto has = [&](const char* name) { return std::ranges::find(*net, c->atom(name)) != net->end(); };
    s.minimized = s.minimized || has("_NET_WM_STATE_HIDDEN");
    s.maximized = has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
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
    if (parent == c->root() || parent == 0) break;
    focus = parent;
  }
  return s;
}

void WindowWatch::Watcher::tell(const WatchedWindow& now) {
  for (auto& hook : settings.hooks) hook->state(*c, now);
  if (settings.on_state) settings.on_state(now);
}

void WindowWatch::Watcher::process() {
  // The readings below may read further events ahead: they are handled before waiting again,
  // since the connection's descriptor does not wake the thread for events already read.
  ::Display* d = c->display();
  do {
    bool changed = false;
    while (!c->lost() && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      changed = handle(event) || changed;
      for (auto& hook : settings.hooks) {
        if (c->lost()) break;
        hook->event(*c, event);
      }
    }
    if (changed && window && !c->lost()) {
      c->flush();
      if (auto now = read_state(); now && now != state) {
        state = now;
        tell(*now);
      }
      put_place();
    }
    for (auto& hook : settings.hooks) {
      if (c->lost()) break;
      hook->settled(*c);
    }
  } while (!c->lost() && XEventsQueued(d, QueuedAlready) > 0);
}

bool WindowWatch::Watcher::handle(XEvent& event) {
  switch (event.type) {
    case CreateNotify:
      // Heard from before reading, so that a property written in between is not missed.
      if (!window && event.xcreatewindow.parent == c->root() && !event.xcreatewindow.override_redirect) {
        XSelectInput(c->display(), event.xcreatewindow.window, PropertyChangeMask);
        consider(event.xcreatewindow.window);
      }
      return false;
    case PropertyNotify: {
      const XPropertyEvent& p = event.xproperty;
      if (window && p.window == window) {
        hold_look(*c, window, settings.look, p.atom);
        c->flush();
        return p.atom == c->atom("WM_STATE") || p.atom == c->atom("_NET_WM_STATE");
      }
      if (p.window == c->root()) {
        if (!window && p.atom == c->atom("_NET_CLIENT_LIST")) scan_existing();
        return window && p.atom == c->atom("_NET_ACTIVE_WINDOW");
      }
      if (!window) consider(p.window);
      return false;
    }
    case MapNotify:
      if (window && event.xmap.window == window && !mapped_at) {
        mapped_at = std::chrono::steady_clock::now();
        placing_tries = kPlacingTries;
      }
      if (!window) consider(event.xmap.window);
      return window != 0;
    case UnmapNotify:
    case ConfigureNotify:
    case ReparentNotify:
    case FocusIn:
    case FocusOut:
      // A frame's change moves the client inside it too: any change of the tree is read again.
      return window != 0;
    case DestroyNotify:
      if (window && event.xdestroywindow.window == window) {
        for (auto& hook : settings.hooks) hook->gone(*c, window);
        window = 0;
        state.reset();
        mapped_at.reset();
      }
      refused.erase(event.xdestroywindow.window);
      return false;
    default:
      return false;
  }
}

}  // namespace qv::x11
