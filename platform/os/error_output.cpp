#include "platform/os/error_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv::os {

bool write_error_unblocked(std::string_view text) {
  // A pipe that polls writable has room for a write of up to one page without blocking, and
  // such a write goes in whole; a file or terminal takes it at once. Standard error's own flags
  // are left alone, as they are shared with whoever else writes to it.
  if (text.size() > 4096) text = text.substr(0, 4096);
  pollfd p{STDERR_FILENO, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  ssize_t written;
  while ((written = ::write(STDERR_FILENO, text.data(), text.size())) < 0 && errno == EINTR) {
  }
  return written == static_cast<ssize_t>(text.size());
}

}  // namespace qv::os
