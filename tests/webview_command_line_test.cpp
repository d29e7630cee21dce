#include "platform/webview/command_line.h"

#include <gtest/gtest.h>

namespace qv::webview {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  struct Case {
    std::string_view text;
    Args want;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t\n ", {}},
      {"--a --b", {"--a", "--b"}},
      {"  --a\t\t--b  ", {"--a", "--b"}},
      {R"(--host-resolver-rules="MAP a.example 127.0.0.1:1, MAP b.example 127.0.0.1:1" --x)",
       {"--host-resolver-rules=MAP a.example 127.0.0.1:1, MAP b.example 127.0.0.1:1", "--x"}},
      {R"("" x)", {"", "x"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("unterminated quote)", {"unterminated quote"}},
      // Backslashes are literal unless they stand before a quote.
      {R"(C:\dir\file)", {R"(C:\dir\file)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.text), c.want) << c.text;
}

TEST(MergeFeatureSwitches, JoinsListsWhereTheFirstStood) {
  Args in = {"--disable-features=A,B", "--x", "--enable-features=E", "--disable-features=C", "--disable-features="};
  EXPECT_EQ(merge_feature_switches(in), (Args{"--disable-features=A,B,C", "--x", "--enable-features=E"}));
  EXPECT_EQ(merge_feature_switches({"--disable-features=", "--disable-features=A"}), (Args{"--disable-features=A"}));
  EXPECT_EQ(merge_feature_switches({"--y", "--z"}), (Args{"--y", "--z"}));
}

}  // namespace
}  // namespace qv::webview
