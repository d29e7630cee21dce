#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os/fatal.h"
#include "platform/os/thread.h"

namespace qv::os {

void fill_random(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // Large requests may be served in parts, and a signal may interrupt the wait for the
    // generator's first seeding.
    const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("the system random generator failed: " + SystemError{errno}.describe());
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace qv::os
