#include "platform/os/fatal.h"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "platform/os/thread.h"

namespace qv::os {

namespace {

// Set by the first failure report; a second failing thread waits for the first to end the
// process, so reports never interleave.
std::atomic<bool> reporting{false};

void claim_report() noexcept {
  if (reporting.exchange(true)) {
    for (;;) pause();
  }
}

// Source positions are shown relative to the source tree, whose root is found from this
// file's own position in it.
std::string_view relative_source_path(std::string_view file) noexcept {
  constexpr std::string_view self = __FILE__;
  constexpr std::string_view tail = "platform/os/fatal.cpp";
  if (self.size() > tail.size() && self.ends_with(tail)) {
    const std::string_view root = self.substr(0, self.size() - tail.size());
    if (file.starts_with(root)) return file.substr(root.size());
  }
  return file;
}

// Writes all parts with as few system calls as possible, without allocating.
template <std::size_t N>
void write_all(const std::string_view (&parts)[N]) noexcept {
  iovec vectors[N];
  std::size_t count = 0;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    vectors[count++] = iovec{const_cast<char*>(part.data()), part.size()};
  }
  iovec* next = vectors;
  while (count > 0) {
    const ssize_t written = writev(STDERR_FILENO, next, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}

template <class Number>
std::string_view decimal(char (&buffer)[24], Number value) noexcept {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

void fatal(std::string_view message, std::source_location where) {
  claim_report();
  char tid[24], line[24], column[24];
  write_all({
      "fatal error in thread '",
      current_thread_name(),
      "' (tid ",
      decimal(tid, current_thread_id()),
      ") at ",
      relative_source_path(where.file_name()),
      ":",
      decimal(line, where.line()),
      ":",
      decimal(column, where.column()),
      ":\n",
      message,
      "\n",
      "note: the process was stopped with abort(); enable core dumps or run it under a "
      "debugger to see a backtrace\n",
  });
  std::abort();
}

void allocation_failed(std::size_t size) {
  claim_report();
  char digits[24];
  write_all({"memory allocation of ", decimal(digits, size), " bytes failed\n"});
  std::abort();
}

}  // namespace qv::os
