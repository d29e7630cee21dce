/*
 * Checks and repairs UTF-8 under the Encoding Standard's rules. sequence_length checks one
 * sequence at a position. is_valid_utf8 stops at the first ill-formed one. utf8_lossy copies
 * well-formed sequences and writes U+FFFD for each maximal ill-formed subpart.
 */
#include "platform/url/utf8.h"

#include <cstdint>

namespace qv::url::detail {

namespace {

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; `consumed` then tells
// how many bytes form the maximal subpart to replace (always at least one).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& consumed) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t needed;
  unsigned char lower = 0x80, upper = 0xBF;
  // Besides the lead-byte ranges, only the second byte's range narrows. E0 needs A0..BF (no
  // overlong forms), ED needs 80..9F (no surrogates), F0 needs 90..BF and F4 needs 80..8F (nothing
  // above U+10FFFF).
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    // Bytes 80..C1 and F5..FF never start a sequence.
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    // Input that ends mid-sequence is ill-formed too.
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    // Grows with each accepted continuation byte. For E2 82 'A', consumed ends at 2, so one U+FFFD
    // replaces both bytes and 'A' is read next.
    consumed = k + 1;
  }
  return needed + 1;
}

}  // namespace

bool is_ascii(std::string_view input) noexcept {
  std::uint8_t any = 0;
  // ORing every byte leaves the high bit set if any byte has it; empty input gives true.
  for (char c : input) any |= static_cast<std::uint8_t>(c);
  return any < 0x80;
}

bool is_valid_utf8(std::string_view input) noexcept {
  std::size_t i = 0;
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed;
    const std::size_t n = sequence_length(input, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view input) {
  std::string out;
  // The slack covers some replacements, each writing three bytes for as little as one consumed.
  out.reserve(input.size() + 8);
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t consumed;
    const std::size_t n = sequence_length(input, i, consumed);
    if (n == 0) {
      // The three-byte UTF-8 form of U+FFFD.
      out.append("\xEF\xBF\xBD");
      i += consumed;
    } else {
      out.append(input.data() + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace qv::url::detail
