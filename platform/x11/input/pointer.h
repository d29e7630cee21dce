// Where the pointer is now, and whether the primary button is down there, as the server answers
// on the asking thread's connection.
#pragma once

#include "platform/x11/connection/connection.h"

namespace qv::x11 {

struct Pointer {
  int x = 0, y = 0;  // root coordinates, physical pixels
  bool primary_down = false;
};

// At the root's origin with no button down once the display is gone.
Pointer read_pointer(Connection& c);

}  // namespace qv::x11
