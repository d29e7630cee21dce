// URL Pattern compilation: component classification, the ECMAScript-to-PCRE2 translation,
// construction errors, and bounded work on hostile expressions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/url/pattern_canonicalize.h"
#include "platform/url/pattern_component.h"
#include "platform/url/pattern_regex.h"
#include "platform/url/url_pattern.h"

namespace qv::url::pattern {
namespace {

TEST(UrlPatternCompile, ComponentClassification) {
  struct Case {
    const char* pattern;
    EncodingCallback encode;
    Options options;
    MatchKind kind;
  };
  const Case cases[] = {
      {"", canonicalize_search, kDefaultOptions, MatchKind::empty},
      {"https", canonicalize_protocol, kDefaultOptions, MatchKind::exact},
      {"app.quillvane.example", encode_hostname, kHostnameOptions, MatchKind::exact},
      {"*", canonicalize_search, kDefaultOptions, MatchKind::full_wildcard},
      {":rest(.*)", canonicalize_hash, kDefaultOptions, MatchKind::full_wildcard},
      {"/*", canonicalize_pathname, kPathnameOptions, MatchKind::prefix_wildcard},
      {"/app/*", canonicalize_pathname, kPathnameOptions, MatchKind::prefix_wildcard},
      {"/app/:id", canonicalize_pathname, kPathnameOptions, MatchKind::regexp},
      {"*.example.com", encode_hostname, kHostnameOptions, MatchKind::regexp},
      {"/app/*?", canonicalize_pathname, kPathnameOptions, MatchKind::regexp},
      {"http{s}?", canonicalize_protocol, kDefaultOptions, MatchKind::regexp},
  };
  for (const Case& c : cases) {
    auto component = CompiledComponent::compile(c.pattern, c.encode, c.options);
    // ASSERT stops this test on a failed compile, so kind() is never called on an empty result.
    ASSERT_TRUE(component) << c.pattern;
    EXPECT_EQ(component->kind(), c.kind) << c.pattern;
  }
}

// For each pattern, the fast kind's answer is checked against the expression built from
// regexp_source() under both case settings; "/App/x" separates the two settings.
TEST(UrlPatternCompile, FastKindsMatchLikeTheirExpression) {
  // The fast kinds must answer what the expression answers, line terminators included.
  const char* subjects[] = {"", "/", "/app", "/app/", "/app/x/y", "/App/x", "x", "/app/\n", "/a\xE2\x80\xA8", "/\r"};
  for (const char* pattern : {"/*", "/app/*", "*", "/app", ""}) {
    for (bool ignore_case : {false, true}) {
      Options options = kPathnameOptions;
      options.ignore_case = ignore_case;
      auto component = CompiledComponent::compile(pattern, canonicalize_pathname, options);
      ASSERT_TRUE(component);
      // The expression gets the same ignore_case flag as the component, so both sides of the
      // comparison run under the same options.
      auto regex = Regex::compile(component->regexp_source(), ignore_case);
      ASSERT_TRUE(regex);
      for (const char* s : subjects) EXPECT_EQ(component->matches(s), regex->match(s)) << pattern << " on " << s;
    }
  }
}

TEST(UrlPatternCompile, EcmascriptTranslation) {
  struct Case {
    const char* source;
    const char* subject;
    bool matches;
  };
  const Case cases[] = {
      {"^[\\d&&[0-1]]$", "1", true},
      {"^[\\d&&[0-1]]$", "2", false},
      {"^[[a-z]--a]$", "b", true},
      {"^[[a-z]--a]$", "a", false},
      {"^a.c$", "a\nc", false},
      {"^a.c$",
       "a\x0B"
       "c",
       true},
      {"^\\s$", "\xC2\xA0", true},
      {"^\\d$", "\xD9\xA3", false},  // Arabic-Indic three
      {"^x$", "x\n", false},
      {"^(a)?\\1b$", "b", true},
      {"^\\u{1F600}$", "\xF0\x9F\x98\x80", true},
      {"^\\uD83D\\uDE00$", "\xF0\x9F\x98\x80", true},
      {"^(?<y>\\d{4})-\\k<y>$", "2024-2024", true},
      {"^[^a]$", "A", true},
  };
  for (const Case& c : cases) {
    auto regex = Regex::compile(c.source, false);
    ASSERT_TRUE(regex) << c.source << ": " << regex.error().message;
    EXPECT_EQ(regex->match(c.subject), c.matches) << c.source << " on " << c.subject;
  }
  // With ignore_case set, "[^a]" also refuses "A", whereas the case-sensitive run above accepts
  // it.
  auto caseless = Regex::compile("^[^a]$", true);
  ASSERT_TRUE(caseless);
  EXPECT_FALSE(caseless->match("A"));
  // Syntax that ECMAScript rejects in Unicode mode, though PCRE2 would take it.
  for (const char* bad : {"\\H", "\\a", "\\m", "a{", "}", "]", "[(]", "[a&&&b]", "\\1", "\\k<x>", "\\u{110000}",
                          "\\uD800", "(?i)a", "[a--]", "\\00"}) {
    EXPECT_FALSE(translate_ecmascript_regexp(bad)) << bad;
  }
}

// Each string must fail: a relative path with no base, a PCRE-only escape or recursion in a custom
// group, a space in the host, a port above 65535, a repeated group name, an unclosed group or
// brace, and non-ASCII text in a protocol group.
TEST(UrlPatternCompile, ConstructionErrors) {
  for (const char* bad : {"/relative/*", "https://example.com/:id(\\H)", "https://example.com/(?R)",
                          "https://bad host/", "https://example.com:99999/", "https://example.com/:a/:a",
                          "https://example.com/(", "https://example.com/{", "(caf\xC3\xA9)://x"}) {
    EXPECT_FALSE(UrlPattern::create(bad, std::nullopt)) << bad;
  }
  // A base URL lets the relative pattern resolve; a base that is not a URL still fails.
  EXPECT_TRUE(UrlPattern::create("/relative/*", "https://example.com"));
  EXPECT_FALSE(UrlPattern::create("/relative/*", "not a url"));
}

// "(?:a|aa)+" can split a run of 200 'a' characters in exponentially many ways, and the trailing
// "!" means no split ever succeeds.
TEST(UrlPatternCompile, CatastrophicBacktrackingGivesUpQuickly) {
  auto pattern = UrlPattern::create("https://example.com/:x((?:a|aa)+)", std::nullopt);
  ASSERT_TRUE(pattern);
  const std::string url = "https://example.com/" + std::string(200, 'a') + "!";
  const auto start = std::chrono::steady_clock::now();
  PatternInput input;
  input.url = url;
  // Dereferencing requires test() to return a value rather than an error; that value must be
  // false, and it must arrive within the five seconds checked below.
  EXPECT_FALSE(*pattern->test(input));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// nested(2, "(", ")") gives "((a))": depth opens, then "a", then depth closes.
TEST(UrlPatternCompile, DeepNestingIsAnErrorNotACrash) {
  // Nesting deeper than any real expression fails as a syntax error; each depth below is far past
  // what the stack of a small thread would survive if it were read by recursion. Moderate nesting
  // still compiles.
  const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "a";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  struct Case {
    std::string_view open, close;
  };
  for (const Case& c : {Case{"[", "]"}, Case{"[^", "]"}, Case{"[a&&[", "]]"}, Case{"[[a]--[", "]]"}, Case{"(", ")"},
                        Case{"(?:", ")"}, Case{"(?=", ")"}}) {
    // Depth 20 must still compile for every bracket kind.
    EXPECT_TRUE(Regex::compile(nested(20, c.open, c.close), false)) << c.open;
    for (std::size_t depth : {std::size_t{5'000}, std::size_t{100'000}}) {
      const std::string source = nested(depth, c.open, c.close);
      auto regex = Regex::compile(source, false);
      EXPECT_FALSE(regex) << c.open << " x " << depth;
      // The same source inside a custom group must make the constructor fail as well.
      auto pattern = UrlPattern::create("https://example.com/:x(" + source + ")", std::nullopt);
      EXPECT_FALSE(pattern) << c.open << " x " << depth;
    }
  }
  // An unclosed run of classes is refused the same way, whatever its length.
  EXPECT_FALSE(translate_ecmascript_regexp(std::string(100'000, '[')));
}

TEST(UrlPatternCompile, NulIsNotAPrefixWhereTheComponentHasNone) {
  // The search component has no prefix code point; a NUL before a group stays fixed text.
  auto component = CompiledComponent::compile(std::string("\0:a", 3), canonicalize_search, kDefaultOptions);
  ASSERT_TRUE(component);
  // The NUL is percent-encoded to "%00" as fixed text, and ":a" becomes a lazy group over "[^]", a
  // class that matches any character.
  EXPECT_EQ(component->regexp_source(), "^%00([^]+?)$");  // not "(?:%00(...))"
}

TEST(UrlPatternCompile, ArbitraryBytesAreReadAsUtf8WithReplacement) {
  // Ill-formed UTF-8 is read as U+FFFD, as a page's string would reach the constructor.
  auto pattern = UrlPattern::create(std::string("https://example.com/\xFF\xC3", 22), std::nullopt);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->component(Component::pathname), "/%EF%BF%BD%EF%BF%BD");
}

}  // namespace
}  // namespace qv::url::pattern
