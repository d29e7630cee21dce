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

// URL Standard, "special scheme"
inline constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

// What the parser needs to know of a (lower-case) scheme, found once per URL.
struct SchemeTraits {
  bool special = false;   // one of kSpecialSchemes
  bool file = false;      // "file"
  int default_port = -1;  // URL Standard, "default port", or -1 for none
};
[[gnu::always_inline]] constexpr SchemeTraits scheme_traits(std::string_view scheme) noexcept {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return {true, false, 80};
      break;
    case 3:
      if (scheme == "ftp") return {true, false, 21};
      if (scheme == "wss") return {true, false, 443};
      break;
    case 4:
      if (scheme == "http") return {true, false, 80};
      if (scheme == "file") return {true, true, -1};
      break;
    case 5:
      if (scheme == "https") return {true, false, 443};
      break;
    default:
      break;
  }
  return {};
}
constexpr bool is_special_scheme(std::string_view scheme) noexcept { return scheme_traits(scheme).special; }

}  // namespace qv::url::detail
