#include "platform/text/percent.h"
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::text::percent_decode;
using qv::text::utf8_lossy;

TEST(PercentDecode, Cases) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain/path", "plain/path"},
      {"%41%62", "Ab"},
      {"%e2%80%a6", "\xE2\x80\xA6"},
      {"%E2%80%A6", "\xE2\x80\xA6"},
      {"%", "%"},
      {"%4", "%4"},
      {"a%4", "a%4"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"%2F..%2f", "/../"},
      {"%00", std::string(1, '\0')},
      {"%ff%FE", "\xFF\xFE"},
      {"+", "+"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, ValidInputUnchanged) {
  const std::string valid = "ascii \xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80 \xEF\xBB\xBF \xF4\x8F\xBF\xBF";
  EXPECT_EQ(utf8_lossy(valid), valid);
  EXPECT_TRUE(qv::text::is_valid_utf8(valid));
}

TEST(Utf8Lossy, MaximalSubpartReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // Expectations follow the WHATWG Encoding Standard's UTF-8 decoder
  // (and Unicode's "maximal subpart" practice).
  const Case cases[] = {
      {"\x80", R},          // lone continuation
      {"\xBF\x80", R + R},  // each continuation is its own error
      {"\xC0\xAF", R + R},  // C0/C1 are never leads
      {"\xC1\xBF", R + R},
      {"\xE0\x80\xAF", R + R + R},          // overlong: E0 then 80 out of range
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF0\x80\x80\x80", R + R + R + R},  // overlong four-byte
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF5\x80", R + R},                  // F5.. never leads
      {"\xFF", R},
      {"\xE2\x80", R},  // truncated at end: one replacement
      {"\xF0\x9F\x98", R},
      {"\xE2\x80"
       "A",
       R + "A"},  // truncated before ASCII: ASCII kept
      {"\xE2\x28\xA1", R + "(" + R},
      {"a\xC3", "a" + R},
      {"\xC3\xA9\xC3", "\xC3\xA9" + R},
      {"\xF0\x9F\x98\x80\xF0", "\xF0\x9F\x98\x80" + R},
      {"\xE2\xE2\x80\xA6", R + "\xE2\x80\xA6"},  // a lead interrupting a lead
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_FALSE(qv::text::is_valid_utf8(c.in));
  }
}

TEST(Utf8Lossy, ResultIsAlwaysValid) {
  // Every two-byte input decodes to well-formed UTF-8.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string in = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_TRUE(qv::text::is_valid_utf8(utf8_lossy(in))) << a << "," << b;
    }
  }
}

}  // namespace
