// What the parser and the getters share about a Url's layout.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::url::detail {

// Url::flags_ bits.
inline constexpr std::uint8_t kSpecial = 1;
inline constexpr std::uint8_t kOpaquePath = 2;
inline constexpr std::uint8_t kHasHost = 4;

// "ftp", "file", "http", "https", "ws" or "wss".
bool is_special_scheme(std::string_view scheme) noexcept;

}  // namespace qv::url::detail
