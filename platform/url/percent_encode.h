// WHATWG URL Standard: percent-encode sets, UTF-8 percent-encoding and percent-decoding.
// Input is UTF-8; every byte of a non-ASCII code point is in every set, so encoding byte by byte
// is the same as encoding code point by code point.
#pragma once

#include "platform/text/percent.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::url::detail {

// A set of ASCII bytes that must be percent-encoded (bytes >= 0x80 always are).
class EncodeSet {
 public:
  constexpr bool contains(unsigned char c) const noexcept {
    return c >= 0x80 || ((bits_[c >> 6] >> (c & 63)) & 1) != 0;
  }
  // The set with `extra` added.
  constexpr EncodeSet with(std::string_view extra) const noexcept {
    EncodeSet s = *this;
    for (char c : extra) s.add(static_cast<unsigned char>(c));
    return s;
  }
  static constexpr EncodeSet c0_control() noexcept {
    EncodeSet s;
    for (unsigned c = 0; c < 0x20; ++c) s.add(c);
    s.add(0x7F);
    return s;
  }

 private:
  constexpr void add(unsigned c) noexcept { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  std::array<std::uint64_t, 2> bits_{};
};

// URL Standard, "c0 control percent encode set"
inline constexpr EncodeSet kC0ControlSet = EncodeSet::c0_control();
// URL Standard, "fragment percent encode set"
inline constexpr EncodeSet kFragmentSet = kC0ControlSet.with(" \"<>`");
// URL Standard, "query percent encode set"
inline constexpr EncodeSet kQuerySet = kC0ControlSet.with(" \"#<>");
// URL Standard, "special query percent encode set"
inline constexpr EncodeSet kSpecialQuerySet = kQuerySet.with("'");
// URL Standard, "path percent encode set"
inline constexpr EncodeSet kPathSet = kQuerySet.with("?^`{}");
// URL Standard, "userinfo percent encode set"
inline constexpr EncodeSet kUserinfoSet = kPathSet.with("/:;=@[\\]|");

// URL Standard, "string utf 8 percent encode"
// Appends `input` to `out`, percent-encoding every byte in `set` ("%" and two upper-case hex digits).
void percent_encode_append(std::string& out, std::string_view input, const EncodeSet& set);

// URL Standard, "utf 8 percent encode"
// Appends one byte, percent-encoded when it is in `set`.
inline void percent_encode_append(std::string& out, unsigned char c, const EncodeSet& set) {
  if (!set.contains(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[c >> 4], kHex[c & 15]};
  out.append(encoded, 3);
}

// Percent-decoding is the shared one: "%XY" with two hex digits becomes that byte.
using text::percent_decode;

}  // namespace qv::url::detail
