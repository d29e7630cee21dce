#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::webview {

// Standard base64 (RFC 4648 section 4) with padding, as the debugging protocol carries bytes.
std::string base64_encode(std::string_view bytes);
// Accepts padded or unpadded input; nothing for a character outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qv::webview
