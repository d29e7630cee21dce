#pragma once

// Content sniffing by file signature: the media type that the first bytes of
// some contents announce.

#include <optional>
#include <string_view>

namespace qv::text {

// Tests signatures in a fixed order (archives, images, audio, video, fonts,
// documents, executables, then HTML, then XML and shell scripts, then
// byte-order marks of plain text) and answers the first match's media type,
// or nothing. The returned text is static.
std::optional<std::string_view> sniff_media_type(std::string_view contents) noexcept;

// The HTML test: after leading ASCII white space, one of the HTML tag
// openings (ASCII case ignored) followed by a space or ">".
bool looks_like_html(std::string_view contents) noexcept;

}  // namespace qv::text
