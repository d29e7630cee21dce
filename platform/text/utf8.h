#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// Decodes bytes as UTF-8 and re-encodes them, replacing every maximal
// subpart of an ill-formed sequence with U+FFFD (EF BF BD), as the WHATWG
// Encoding Standard's "UTF-8 decode without BOM" does. A leading BOM is kept
// as U+FEFF. Valid input comes back unchanged.
std::string utf8_lossy(std::string_view input);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view input) noexcept;

// True when every byte is below 0x80.
bool is_ascii(std::string_view input) noexcept;

}  // namespace qv::text
