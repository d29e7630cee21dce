#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::webview {

// Standard base64 (RFC 4648 section 4) with padding, as the debugging protocol carries bytes.
std::string base64_encode(std::string_view bytes);
// The same, appended to `out` (no temporary for bodies written straight into a message).
void base64_append(std::string& out, std::string_view bytes);
// Accepts padded or unpadded input; nothing for a character outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace qv::webview
