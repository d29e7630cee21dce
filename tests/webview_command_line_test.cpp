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

TEST(MergeHostResolverRules, TheLocalHostsResolveToNothingAheadOfEveryGivenRule) {
  const std::vector<std::string> hosts = {"ipc.localhost", "shell.localhost"};
  const std::string ours = "--host-resolver-rules=MAP ipc.localhost ~NOTFOUND, MAP shell.localhost ~NOTFOUND";
  struct Case {
    Args in, want;
  };
  const Case cases[] = {
      {{"--a"}, {"--a", ours}},
      // Every given switch is folded into the first one's place, after the hosts' own rules; a
      // rule mapping a local host somewhere comes later and so never applies.
      {{"--a", "--host-resolver-rules=MAP app.example 127.0.0.1:1,MAP shell.localhost 127.0.0.1:2", "--b",
        "-host-resolver-rules= MAP x 1.2.3.4 ,", "--app=data:text/html,"},
       {"--a", ours + ", MAP app.example 127.0.0.1:1, MAP shell.localhost 127.0.0.1:2, MAP x 1.2.3.4", "--b",
        "--app=data:text/html,"}},
      {{"--host-resolver-rules=", "--host-resolver-rules"}, {ours}},
      // An exclusion that would exempt a local host from every map is dropped; others stay.
      {{"--host-resolver-rules=EXCLUDE *.localhost, exclude SHELL.localhost,EXCLUDE ipc.local?ost, EXCLUDE other.example"},
       {ours + ", EXCLUDE other.example"}},
      // Not the switch: a longer name, and a value that only mentions it.
      {{"--host-resolver-rules-x=1", "--y=--host-resolver-rules=2"},
       {"--host-resolver-rules-x=1", "--y=--host-resolver-rules=2", ours}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(merge_host_resolver_rules(c.in, hosts), c.want) << ::testing::PrintToString(c.in);
  EXPECT_EQ(merge_host_resolver_rules({"--host-resolver-rules=MAP a b"}, {}), (Args{"--host-resolver-rules=MAP a b"}));
}

}  // namespace
}  // namespace qv::webview
