#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// Percent-decodes bytes as the WHATWG URL Standard's "percent-decode" does:
// every "%XY" with two ASCII hex digits becomes the byte 0xXY; a "%" not
// followed by two hex digits is kept as it is. The result is bytes, not
// necessarily valid UTF-8.
std::string percent_decode(std::string_view input);

}  // namespace qv::text
