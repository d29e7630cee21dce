// UTF-8 checks for the URL parser: input bytes are read as UTF-8, and ill-formed sequences are
// replaced with U+FFFD the way the Encoding Standard's "UTF-8 decode without BOM" does.
#pragma once

#include <string>
#include <string_view>

namespace qv::url::detail {

// True when every byte is below 0x80.
bool is_ascii(std::string_view input) noexcept;

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view input) noexcept;

// Re-encodes `input`, replacing each maximal subpart of an ill-formed sequence with U+FFFD.
// A leading byte order mark is kept (the URL parser never strips one).
std::string utf8_lossy(std::string_view input);

}  // namespace qv::url::detail
