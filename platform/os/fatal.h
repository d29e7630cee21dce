#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

namespace qv::os {

// Ends the process at once after writing the standard failure report to standard error:
//
//   fatal error in thread 'context creation' (tid 4711) at src/lib/run.cpp:57:13:
//   unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)
//   note: ...hint on obtaining a backtrace...
//
// Then abort(): nothing unwinds, no destructor and no exit handler runs, other threads are not
// told. The report does not allocate, so it also works when memory is exhausted. When several
// threads fail at once, only the first report is written.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// The standard allocation-failure report, "memory allocation of <size> bytes failed", then
// abort(). The program's operator new calls it instead of throwing.
[[noreturn]] void allocation_failed(std::size_t size);

}  // namespace qv::os
