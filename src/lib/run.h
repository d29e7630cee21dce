#pragma once

namespace qv {

// The program's start-up: builds the context, assembles the shell and runs its event loop.
// Never returns: the process ends with the loop's exit code or through a fatal failure.
[[noreturn]] void run();

}  // namespace qv
