// What the parser and the getters share about a Url's layout.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qv::url::detail {

// Url::flags_ bits.
inline constexpr std::uint8_t kSpecial = 1;
inline constexpr std::uint8_t kOpaquePath = 2;
inline constexpr std::uint8_t kHasHost = 4;

// https://url.spec.whatwg.org/#special-scheme
inline constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};
bool is_special_scheme(std::string_view scheme) noexcept;  // one of kSpecialSchemes

}  // namespace qv::url::detail
