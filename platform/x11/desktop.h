// The X11 desktop around the engine's window: the screen's work area and scale, the pointer, and
// the engine's top-level window, found by the process that owns it and held to the look the
// program asks for (frame, size limits, class, icon, title) even when the engine rewrites it.
// Everything runs on the thread that connected; nothing here knows about the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::x11 {

// Physical pixels, root window coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The resize edges' sizes, physical pixels: `side` is the width of the bands outside the left,
// right and bottom edges, `top` the height of the band inside the top edge, `corner` how far a
// corner reaches along each edge it joins.
struct EdgeWidths {
  int side = 0, top = 0, corner = 0;
};

struct Screen {
  Box bounds;     // the primary monitor (the whole screen without RandR)
  Box work_area;  // the part of it that windows may use (_NET_WORKAREA), else `bounds`
  double scale = 1.0;  // Xft.dpi / 96
};

struct Pointer {
  int x = 0, y = 0;
  bool primary_down = false;
};

// What the program holds on its window.
struct WindowLook {
  bool undecorated = false;  // no window-manager frame (_MOTIF_WM_HINTS decorations 0)
  int min_width = 0, min_height = 0;  // physical pixels; 0: the engine's own limit
  std::string title;                  // _NET_WM_NAME and WM_NAME; empty: the engine's
  std::string res_name, res_class;    // WM_CLASS; empty: the engine's
  std::vector<unsigned long> icon;    // _NET_WM_ICON: width, height, then ARGB pixels; empty: the engine's
  std::optional<EdgeWidths> resize_edges;  // resize edges kept on the window (edges.h); none when absent
};

struct WindowState {
  std::uint32_t window = 0;  // the window's id
  Box outer;  // the window's rectangle on the root window
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// An RGBA image (rows top to bottom) as _NET_WM_ICON wants it: width, height, then one ARGB
// value per pixel.
std::vector<unsigned long> icon_cardinals(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint8_t>& rgba);

// A connection for queries on the thread that made it.
class Desktop {
 public:
  // Connects to the display named by DISPLAY; fails with plain words when there is none.
  static std::expected<std::unique_ptr<Desktop>, std::string> connect();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Screen screen();
  Pointer pointer();

 private:
  explicit Desktop(void* display);
  void* display_;  // ::Display*
  bool lost_ = false;
};

// Finds the first top-level window that a process shows and holds it to a look, on a thread and
// a connection of its own, so that the look is put back at once whatever the program's main
// thread is doing. Its states are reported from that thread.
class WindowWatch {
 public:
  using StateHandler = std::function<void(const WindowState&)>;
  // Starts watching for the window of process `pid` (one already shown is taken at once).
  static std::expected<std::unique_ptr<WindowWatch>, std::string> start(pid_t pid, WindowLook look,
                                                                        StateHandler on_state);
  ~WindowWatch();  // stops the thread; the window keeps the look it has
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

 private:
  struct Watcher;
  explicit WindowWatch(std::unique_ptr<Watcher> watcher);
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace qv::x11
