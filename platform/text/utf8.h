// UTF-8 (RFC 3629): the one decoder and encoder every module uses. Ill-formed input is read the
// way the WHATWG Encoding Standard's "UTF-8 decode without BOM" reads it: each maximal subpart
// of an ill-formed sequence (Unicode chapter 3, "U+FFFD substitution of maximal subparts") is
// one error, which lossy readers replace with U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::text {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// One character read from UTF-8: a well-formed sequence gives its code point and length; an
// ill-formed one gives U+FFFD, `valid` false and the length of its maximal subpart (at least 1).
struct Utf8Char {
  char32_t code_point;
  std::uint8_t length;
  bool valid;
};

// The character starting at `s[i]` (`i` < `s.size()`).
constexpr Utf8Char decode_utf8_char(std::string_view s, std::size_t i) noexcept {
  const auto lead = static_cast<std::uint8_t>(s[i]);
  if (lead < 0x80) return {lead, 1, true};
  std::uint8_t need = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::uint8_t k = 1; k <= need; ++k) {
    // An unexpected byte ends the subpart without being part of it.
    if (i + k >= s.size()) return {0xFFFD, k, false};
    const auto c = static_cast<std::uint8_t>(s[i + k]);
    if (c < lower || c > upper) return {0xFFFD, k, false};
    cp = cp << 6 | (c & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return {cp, static_cast<std::uint8_t>(need + 1), true};
}

// Appends the UTF-8 form of a code point (a scalar value: below U+D800, or U+E000 to U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// Decodes bytes as UTF-8 and re-encodes them, replacing every maximal subpart of an ill-formed
// sequence with U+FFFD. A leading BOM is kept as U+FEFF. Valid input comes back unchanged.
std::string utf8_lossy(std::string_view input);

// The code points of UTF-8 text, ill-formed subparts read as U+FFFD; and back.
std::u32string decode_utf8(std::string_view input);
std::string encode_utf8(std::u32string_view code_points);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view input) noexcept;

// True when every byte is below 0x80.
bool is_ascii(std::string_view input) noexcept;

}  // namespace qv::text
