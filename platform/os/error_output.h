#pragma once

#include <string_view>

namespace qv::os {

// Writes `text` (at most 4096 bytes, one line) to standard error unless that would block: a
// standard error that nobody reads (a full pipe) drops the text instead of holding up the
// calling thread. Returns whether it was written whole.
bool write_error_unblocked(std::string_view text);

}  // namespace qv::os
