#include "platform/text/glob.h"

#include <gtest/gtest.h>

namespace qv::text {
namespace {

struct Case {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(Glob, MatchesWholeTextsWithTheLabelOptions) {
  // A ] right after [ or [! is a member of the class, not its end, and - at either edge is
  // literal. So "[]]" matches "]", and "[!]]" refuses it.
  const Case cases[] = {
      // Literal: whole text, case-sensitive.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "?" is one character, a separator or a leading dot included.
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "a/c", true},
      {"a?c", "a\\c", true},
      {"?main", ".main", true},
      {"?", "é", true},  // one character of two bytes
      {"??", "é", false},
      // "*" is any run, empty included, separators and dots included.
      {"*", "", true},
      {"*", "any/thing\\at.all", true},
      {"m*", "main", true},
      {"*n", "main", true},
      {"m*n", "mn", true},
      {"m*n", "main/win", true},
      {"m*n", "mainx", false},
      {"*a*a*", "banana", true},
      {"*a*a*a*a*", "banana", false},
      {"**", "x", true},
      {"*.main", ".main", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      // Separators in the pattern match either separator.
      {"a/b", "a\\b", true},
      {"a\\b", "a/b", true},
      {"a/b", "a/b", true},
      {"a/b", "a|b", false},
      // Classes.
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "Bx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "a", false},
      {"[!a-c]", "", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[-a]", "-", true},
      {"[a-]", "-", true},
      {"[[]", "[", true},
      {"[*?]", "*", true},
      {"[*?]", "a", false},
      {"[/]", "\\", true},
      {"[à-é]", "è", true},
      {"main-[0-9]", "main-7", true},
      {"main-[0-9]", "main-", false},
      // Invalid UTF-8 counts as one character equal only to itself.
      {"?", "\xff", true},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.text));
    // Every pattern here must compile, so a failure is a compile failure before any match is
    // tried.
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << glob.error().message;
    EXPECT_EQ(glob->matches(c.text), c.matches);
  }
}

TEST(Glob, RejectsSyntaxErrors) {
  const struct {
    std::string_view pattern;
    std::size_t position;
  } cases[] = {{"[", 0}, {"ma[in", 2}, {"[]", 0}, {"[!]", 0}, {"[!", 0}, {"x[z-a]", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto glob = Glob::compile(c.pattern);
    ASSERT_FALSE(glob.has_value());
    EXPECT_EQ(glob.error().position, c.position);
    EXPECT_FALSE(glob.error().message.empty());
  }
}

TEST(Glob, KeepsItsPatternAndCopiesMatchAlike) {
  auto glob = Glob::compile("ma?n");
  ASSERT_TRUE(glob);
  // The copy must keep the pattern text and match the same as the compiled original.
  const Glob copy = *glob;
  EXPECT_EQ(copy.pattern(), "ma?n");
  EXPECT_TRUE(copy.matches("main"));
  EXPECT_FALSE(copy.matches("mai"));
}

}  // namespace
}  // namespace qv::text
