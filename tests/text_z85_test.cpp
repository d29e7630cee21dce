#include "platform/text/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qv::text::z85_alphabet;
using qv::text::z85_encode;

std::string digits(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += z85_alphabet[v];
  return out;
}

TEST(Z85, Alphabet) {
  EXPECT_EQ(z85_alphabet.size(), 85u);
  for (char c : z85_alphabet) {
    EXPECT_TRUE(c > 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '\\') << c;
  }
}

TEST(Z85, Vectors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x00, 0x00, 0x00, 0x01}, digits({0, 0, 0, 0, 1})},
      {{0x01, 0x00, 0x00, 0x00}, digits({0, 27, 27, 9, 1})},             // big-endian: 16777216
      {{0xFF, 0xFF, 0xFF, 0xFF}, digits({82, 23, 54, 12, 0})},           // the largest group
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // ZeroMQ RFC 32
      {std::vector<std::uint8_t>(16, 0), std::string(20, '0')},
  };
  for (const auto& c : cases) {
    auto text = z85_encode(c.bytes);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

TEST(Z85, LengthNotAMultipleOfFourIsAnError) {
  for (std::size_t n : {1u, 2u, 3u, 5u, 17u}) {
    std::vector<std::uint8_t> bytes(n, 7);
    EXPECT_EQ(z85_encode(bytes), std::unexpected(qv::text::Z85Error::length_not_multiple_of_4)) << n;
  }
}

}  // namespace
