#pragma once

#include <unistd.h>

#include <cstdio>

namespace qv::os {

// Ends the process with `code` after flushing standard output. No destructor, no exit handler
// and no static clean-up runs: the program's objects live until the process is gone.
[[noreturn]] inline void exit_process(int code) {
  std::fflush(stdout);
  _exit(code);
}

}  // namespace qv::os
