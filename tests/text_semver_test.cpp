#include "platform/text/semver.h"

#include <gtest/gtest.h>

namespace qv::text {
namespace {

struct Valid {
  std::string_view text;
  SemVer expected;
};

TEST(SemVer, ParsesValidVersionsAndWritesThemBack) {
  const Valid cases[] = {
      {"0.4.0", {0, 4, 0, "", ""}},
      {"1.0.0", {1, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-alpha+001", {1, 0, 0, "alpha", "001"}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
      {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_semver(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
    EXPECT_EQ(to_string(*parsed), c.text);
  }
}

struct Invalid {
  std::string_view text;
  std::string_view message_part;  // the error must say what is wrong
};

TEST(SemVer, RejectsInvalidVersionsWithAClearMessage) {
  const Invalid cases[] = {
      {"", "empty"},
      {"1", "expected '.' after the major"},
      {"1.2", "expected '.' after the minor"},
      {"1.2.", "expected the patch version number, found end of input"},
      {"01.2.3", "major version number at position 0 has a leading zero"},
      {"1.02.3", "minor version number at position 2 has a leading zero"},
      {"1.2.03", "patch version number at position 4 has a leading zero"},
      {"v1.2.3", "found character 'v' at position 0"},
      {" 1.2.3", "found character ' ' at position 0"},
      {"1.2.3 ", "unexpected character ' ' at position 5"},
      {"1.2.3.4", "unexpected character '.' at position 5"},
      {"1.2.3-", "empty pre-release identifier at position 6"},
      {"1.2.3-a..b", "empty pre-release identifier at position 8"},
      {"1.2.3-01", "numeric pre-release identifier at position 6 has a leading zero"},
      {"1.2.3-a.00", "leading zero"},
      {"1.2.3-a_b", "invalid character '_' at position 7 in pre-release"},
      {"1.2.3+", "empty build metadata identifier"},
      {"1.2.3+a+b", "invalid character '+' at position 7 in build metadata"},
      {"1.2.3-é", "character 0xC3 at position 6"},
      {"18446744073709551616.0.0", "exceeds 18446744073709551615"},
      {"-1.2.3", "expected the major version number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_semver(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos) << parsed.error().message;
  }
}

TEST(SemVer, BuildMetadataMayHaveLeadingZeros) {
  auto parsed = parse_semver("1.0.0-rc.1+001.0002");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->pre_release, "rc.1");
  EXPECT_EQ(parsed->build, "001.0002");
}

}  // namespace
}  // namespace qv::text
