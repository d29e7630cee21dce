/*
 * Converts between UTF-8 bytes and code points and checks byte strings, all built on
 * decode_utf8_char from the header, so every function steps through ill-formed input in the same
 * maximal-subpart units. utf8_lossy and decode_utf8 turn each error into U+FFFD, is_valid_utf8
 * stops at the first one, and encode_utf8 writes back through append_utf8.
 */
#include "platform/text/utf8.h"

namespace qv::text {

// The range tests only choose the byte count, so the caller must pass a scalar value; for example
// U+00E9 is below 0x800 and gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view input) noexcept {
  for (std::size_t i = 0; i < input.size();) {
    const Utf8Char c = decode_utf8_char(input, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  // Well-formed characters are not copied one by one: each error flushes the pending run, appends
  // U+FFFD and skips the subpart's length.
  std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
  for (std::size_t i = 0; i < input.size();) {
    const Utf8Char c = decode_utf8_char(input, i);
    if (c.valid) {
      i += c.length;
      continue;
    }
    out.append(input.substr(run_start, i - run_start));
    out.append(kReplacementCharacter);
    i += c.length;
    run_start = i;
  }
  // Copies the last run; for input with no errors this is the whole input in one append.
  out.append(input.substr(run_start));
  return out;
}

std::u32string decode_utf8(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    const Utf8Char c = decode_utf8_char(input, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

bool is_ascii(std::string_view input) noexcept {
  std::uint8_t any = 0;
  // ORing every byte leaves bit 7 set if any byte had it; empty input leaves 0, so it counts as
  // ASCII.
  for (char c : input) any |= static_cast<std::uint8_t>(c);
  return any < 0x80;
}

}  // namespace qv::text
