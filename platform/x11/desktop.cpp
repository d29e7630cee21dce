#include "platform/x11/desktop.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/x11/watch.h"

namespace qv::x11 {

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::connect() {
  auto c = Connection::open();
  if (!c) return std::unexpected(std::move(c.error()));
  return std::unique_ptr<Desktop>(new Desktop(std::move(*c)));
}

Screen Desktop::screen() {
  ::Display* d = c_->display();
  const Box whole{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  if (!c_->alive()) return primary_screen({}, std::nullopt, whole, 1.0);
  // The engine runs in this process's environment, and reads GDK_SCALE from it.
  const char* gdk_scale = std::getenv("GDK_SCALE");
  return primary_screen(read_monitors(*c_), read_work_area(*c_), whole,
                        expected_engine_scale(read_xft_dpi(*c_), gdk_scale ? gdk_scale : ""));
}

Pointer Desktop::pointer() {
  Pointer p;
  if (!c_->alive()) return p;
  ::Display* d = c_->display();
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(d, c_->root(), &root, &child, &p.x, &p.y, &wx, &wy, &mask))
    p.primary_down = (mask & Button1Mask) != 0;
  return p;
}

void Desktop::move(WindowId window, int x, int y) {
  if (!c_->alive()) return;
  move_resize(*c_, window, x, y);
  c_->flush();
}

std::optional<std::string> Desktop::lost() {
  if (c_->alive()) return std::nullopt;
  return "the X display " + c_->name() + " was lost";
}

}  // namespace qv::x11
