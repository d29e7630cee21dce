#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qv::text {

// The 85 digits of Z85 (ZeroMQ RFC 32), digit value v being the character at index v. No
// blank, quote, backslash or control character: the text stands unchanged in JSON, in a
// script string and in an HTTP header value.
inline constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

enum class Z85Error {
  length_not_multiple_of_4,  // Z85 encodes whole groups of four bytes only
};

// Z85 text of the bytes: each group of four, read as a big-endian 32-bit number, becomes five
// base-85 digits, most significant first. 16 bytes give 20 characters.
std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace qv::text
