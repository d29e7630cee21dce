/*
 * Encodes bytes as Z85 text, refusing a length not divisible by four before any output is built.
 */
#include "platform/text/z85.h"

namespace qv::text {

std::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::unexpected(Z85Error::length_not_multiple_of_4);
  // The output size is exact, for example 8 bytes give 10 characters, and each group's five digits
  // are written in place.
  std::string out(bytes.size() / 4 * 5, '\0');
  char* digit = out.data();
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                          std::uint32_t{bytes[i + 2]} << 8 | std::uint32_t{bytes[i + 3]};
    // 85^5 > 2^32, so five digits hold any group; filled from the least significant end.
    for (int d = 4; d >= 0; --d) {
      digit[d] = z85_alphabet[value % 85];
      value /= 85;
    }
    digit += 5;
  }
  return out;
}

}  // namespace qv::text
