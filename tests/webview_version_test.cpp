/*
 * Tests find_engine_version, which takes the first dotted group of exactly four numbers from
 * version text, and is_compatible, which accepts a found version at or above a target.
 */
#include "platform/webview/version.h"

#include <gtest/gtest.h>

namespace qv::webview {
namespace {

TEST(EngineVersion, FoundInVersionOutput) {
  auto v = find_engine_version("Chromium 156.0.8078.129 built on Debian GNU/Linux 12 (bookworm)\n");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->parts, (std::array<unsigned long, 4>{156, 0, 8078, 129}));
  EXPECT_TRUE(find_engine_version("Google Chrome 145.0.3800.47 "));
  // A three-number group fails outright, and a five-number group is not read as its first four.
  EXPECT_FALSE(find_engine_version("Chromium 156.0.8078"));
  EXPECT_FALSE(find_engine_version("version 1.2.3.4.5"));  // not four parts
  EXPECT_FALSE(find_engine_version(""));
  // The first complete group counts, not a partial one before it.
  auto later = find_engine_version("Tool 1.2 for 120.0.6099.224");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->parts[0], 120u);
}

TEST(EngineVersion, ComparedPartByPartAsNumbers) {
  const auto target = *find_engine_version("145.0.3800.47");
  struct Case {
    std::string_view found;
    bool compatible;
  };
  const Case cases[] = {
      {"145.0.3800.47", true},    {"145.0.3800.48", true},  {"145.0.10000.0", true},  // 10000 > 3800 numerically
      {"146.0.0.0", true},        {"145.0.3800.46", false}, {"145.0.999.99", false},
      {"144.9.9999.9999", false}, {"99.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_compatible(*find_engine_version(c.found), target), c.compatible) << c.found;
}

}  // namespace
}  // namespace qv::webview
