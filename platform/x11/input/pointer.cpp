#include "platform/x11/input/pointer.h"

#include <X11/Xlib.h>

namespace qv::x11 {

Pointer read_pointer(Connection& c) {
  Pointer p;
  if (!c.alive()) return p;
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(c.display(), c.root(), &root, &child, &p.x, &p.y, &wx, &wy, &mask))
    p.primary_down = (mask & Button1Mask) != 0;
  return p;
}

}  // namespace qv::x11
