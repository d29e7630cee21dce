#include "platform/text/utf8.h"

#include <cstdint>

namespace qv::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 when the bytes at
// `i` begin an ill-formed one. On 0, `*bad_end` is set to the end of its
// maximal subpart (the bytes that one U+FFFD replaces), per the WHATWG
// Encoding Standard's UTF-8 decoder: an unexpected byte is not consumed.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t* bad_end) noexcept {
  const auto lead = static_cast<std::uint8_t>(s[i]);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    *bad_end = i + 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      *bad_end = j;
      return 0;
    }
    const auto c = static_cast<std::uint8_t>(s[j]);
    if (c < lower || c > upper) {
      *bad_end = j;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) noexcept {
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t bad_end = 0;
    const std::size_t n = sequence_at(input, i, &bad_end);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t i = 0;
  std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
  while (i < input.size()) {
    std::size_t bad_end = 0;
    const std::size_t n = sequence_at(input, i, &bad_end);
    if (n != 0) {
      i += n;
      continue;
    }
    out.append(input.substr(run_start, i - run_start));
    out.append(kReplacement);
    i = bad_end;
    run_start = i;
  }
  out.append(input.substr(run_start));
  return out;
}

bool is_ascii(std::string_view input) noexcept {
  std::uint8_t any = 0;
  for (char c : input) any |= static_cast<std::uint8_t>(c);
  return any < 0x80;
}

}  // namespace qv::text
