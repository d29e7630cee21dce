// URL Pattern matching: the remote origin pattern the permission table compiles, the fast
// test(const Url&) path against the string path, exec() groups and ignoreCase.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace qv::url {
namespace {

// The remote origin pattern with the defaults the permission table applies: the constructor
// string's components, port empty, search and hash "*", pathname "/*" as parsed.
UrlPattern remote_origin_pattern() {
  // Components not named in the string stay absent; search and hash are then filled in below.
  auto init = parse_constructor_string("https://app.quillvane.example/*");
  EXPECT_TRUE(init.has_value());
  // Both an absent and an empty search are replaced, so the query takes "*" either way; hash is
  // handled the same way.
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  auto pattern = UrlPattern::create(*init);
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // that return void.
  EXPECT_TRUE(pattern.has_value()) << pattern.error().message;
  return std::move(*pattern);
}

// Only url is set, so the string is parsed as a whole URL and the dictionary fields keep their
// defaults.
PatternInput string_input(std::string url) {
  PatternInput input;
  input.url = std::move(url);
  return input;
}

TEST(UrlPatternMatch, RemoteOriginPatternComponents) {
  auto init = parse_constructor_string("https://app.quillvane.example/*");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "app.quillvane.example");
  // The port is present but empty, unlike username, search and hash, which are absent.
  EXPECT_EQ(init->port, "");  // a hostname without a port gives an empty port
  EXPECT_EQ(init->pathname, "/*");
  EXPECT_FALSE(init->username);
  EXPECT_FALSE(init->search);
  EXPECT_FALSE(init->hash);

  const UrlPattern p = remote_origin_pattern();
  EXPECT_EQ(p.component(Component::protocol), "https");
  // Username and password were absent from the init, so create gives them "*".
  EXPECT_EQ(p.component(Component::username), "*");
  EXPECT_EQ(p.component(Component::password), "*");
  EXPECT_EQ(p.component(Component::hostname), "app.quillvane.example");
  EXPECT_EQ(p.component(Component::port), "");
  EXPECT_EQ(p.component(Component::pathname), "/*");
  EXPECT_EQ(p.component(Component::search), "*");
  EXPECT_EQ(p.component(Component::hash), "*");
  // No component has a custom expression; each is literal text or a wildcard.
  EXPECT_FALSE(p.has_regexp_groups());
}

TEST(UrlPatternMatch, ConstructorStringLeavesUnmentionedComponentsAbsent) {
  using Opt = std::optional<std::string>;
  struct Case {
    const char* text;
    Opt protocol, username, password, hostname, port, pathname, search, hash;
  };
  const Opt none;
  const Case cases[] = {
      {"https://example.com", "https", none, none, "example.com", "", none, none, none},
      // ":p" would be a named group: the separator is escaped.
      {"https://u\\:p@example.com:8080/a?b#c", "https", "u", "p", "example.com", "8080", "/a", "b", "c"},
      {"/foo?bar", none, none, none, none, none, "/foo", "bar", none},
      {"#frag", none, none, none, none, none, none, none, "frag"},
      {"https://example.com#x", "https", none, none, "example.com", "", "/", "", "x"},
      // A protocol without "//" still sets the hostname (empty) and so the port.
      {"data\\:text/*", "data", none, none, "", "", "text/*", none, none},
      {"mailto:*", "mailto", none, none, "", "", "*", none, none},
      {"http{s}?://[\\:\\:1]:*/", "http{s}?", none, none, "[\\:\\:1]", "*", "/", none, none},
  };
  for (const Case& c : cases) {
    auto init = parse_constructor_string(c.text);
    ASSERT_TRUE(init) << c.text;
    EXPECT_EQ(init->protocol, c.protocol) << c.text;
    EXPECT_EQ(init->username, c.username) << c.text;
    EXPECT_EQ(init->password, c.password) << c.text;
    EXPECT_EQ(init->hostname, c.hostname) << c.text;
    EXPECT_EQ(init->port, c.port) << c.text;
    EXPECT_EQ(init->pathname, c.pathname) << c.text;
    EXPECT_EQ(init->search, c.search) << c.text;
    EXPECT_EQ(init->hash, c.hash) << c.text;
  }
}

// A host in upper case and an explicit ":443" are accepted because URL parsing lowercases the host
// and drops the scheme's default port, leaving the empty port pattern satisfied. Userinfo passes
// through the "*" username and password, and encoded line breaks and U+2028 pass through the "*"
// wildcards.
TEST(UrlPatternMatch, RemoteOriginPatternAcceptsAndRefuses) {
  const UrlPattern p = remote_origin_pattern();
  struct Case {
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://app.quillvane.example/", true},
      {"https://app.quillvane.example/beta/?desktop=1", true},
      {"https://app.quillvane.example/a/b/c?x=1&y=2#frag", true},
      {"https://app.quillvane.example:443/beta/", true},
      {"https://APP.Quillvane.Example/beta", true},
      {"https://user:pw@app.quillvane.example/", true},
      {"https://app.quillvane.example/%0A?%0D#\xE2\x80\xA8", true},
      {"http://app.quillvane.example/", false},
      {"https://app.quillvane.example:8443/", false},
      {"https://sub.app.quillvane.example/", false},
      {"https://www.quillvane.example/beta/?desktop=1", false},
      {"https://app.quillvane.example.evil.test/", false},
      {"wss://app.quillvane.example/", false},
      {"http://shell.localhost/index.html", false},
  };
  for (const Case& c : cases) {
    auto url = parse(c.url);
    ASSERT_TRUE(url) << c.url;
    // test(const Url&) returns a bool directly, while the string form returns a result that holds
    // a bool or an error; the two answers must agree.
    EXPECT_EQ(p.test(*url), c.matches) << c.url;
    const auto by_string = p.test(string_input(c.url));
    ASSERT_TRUE(by_string);
    EXPECT_EQ(*by_string, c.matches) << c.url;
  }
}

TEST(UrlPatternMatch, FastPathAgreesWithExecForEveryShape) {
  // Patterns of every component kind; each URL must get the same answer from test(const Url&)
  // (fast kinds without an expression) and from exec() on the URL string.
  const char* patterns[] = {"https://app.quillvane.example/*",
                            "https://*.example.com/app/*",
                            "http{s}?://:host/:path*",
                            "https://example.com/foo",
                            "https://example.com/*?q=:v#*",
                            "file:///*",
                            "data\\:*",
                            "https://[\\:\\:1]:8080/x/(\\d+)"};
  const char* urls[] = {"https://app.quillvane.example/x?y#z",
                        "https://a.example.com/app/1",
                        "http://host/a/b",
                        "https://example.com/foo",
                        "https://example.com/?q=1#h",
                        "file:///etc/hosts",
                        "data:text/plain,hi",
                        "https://[::1]:8080/x/42",
                        "https://example.com/foo/",
                        "foo://bar/baz",
                        "https://u:p@example.com/",
                        "web+demo:/.//not-a-host/",
                        "https://example.com"};
  for (const char* text : patterns) {
    auto p = UrlPattern::create(text, std::nullopt);
    ASSERT_TRUE(p) << text << ": " << p.error().message;
    for (const char* u : urls) {
      auto url = parse(u);
      ASSERT_TRUE(url) << u;
      const auto slow = p->exec(string_input(u));
      ASSERT_TRUE(slow);
      // exec() holds an optional match, and its presence is the answer test() must give.
      EXPECT_EQ(p->test(*url), slow->has_value()) << text << " vs " << u;
    }
  }
}

TEST(UrlPatternMatch, ExecReportsNamedAndNumberedGroups) {
  // ":sub" is a named host group, ":id(\d+)" is a named group with its own expression, and the
  // trailing "*" is unnamed, so it is reported under "0".
  auto p = UrlPattern::create("https://:sub.example.com/books/:id(\\d+)/*", std::nullopt);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->has_regexp_groups());
  auto r = p->exec(string_input("https://shop.example.com/books/42/chapter/7"));
  ASSERT_TRUE(r && r->has_value());
  const MatchResult& m = **r;
  // The components array is indexed by Component cast to int.
  const auto& host = m.components[static_cast<int>(Component::hostname)];
  ASSERT_EQ(host.groups.size(), 1u);
  EXPECT_EQ(host.groups[0].first, "sub");
  EXPECT_EQ(host.groups[0].second, "shop");
  const auto& path = m.components[static_cast<int>(Component::pathname)];
  EXPECT_EQ(path.input, "/books/42/chapter/7");
  ASSERT_EQ(path.groups.size(), 2u);
  EXPECT_EQ(path.groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "42"}));
  EXPECT_EQ(path.groups[1], (std::pair<std::string, std::optional<std::string>>{"0", "chapter/7"}));

  // "forty-two" fails "\d+", so test() returns a value holding false rather than an error.
  EXPECT_FALSE(*p->test(string_input("https://shop.example.com/books/forty-two/x")));

  // A named group inside a custom expression does not shift the pattern's own groups.
  auto nested = UrlPattern::create("https://example.com/:a(x(?<n>y))/:b(z)", std::nullopt);
  ASSERT_TRUE(nested) << nested.error().message;
  auto n = nested->exec(string_input("https://example.com/xy/z"));
  ASSERT_TRUE(n && n->has_value());
  const auto& groups = (**n).components[static_cast<int>(Component::pathname)].groups;
  ASSERT_EQ(groups.size(), 2u);
  // Group "a" captures "xy" whole; the inner "(?<n>y)" does not become a pattern group, so "b" is
  // still the second entry.
  EXPECT_EQ(groups[0].second, "xy");
  EXPECT_EQ(groups[1].first, "b");
  EXPECT_EQ(groups[1].second, "z");
}

TEST(UrlPatternMatch, IgnoreCaseAppliesToPathSearchAndHashOnly) {
  // (In a constructor string "*?" would read as an optional wildcard, hence the dictionary.)
  UrlPatternInit init;
  init.protocol = "https";
  init.hostname = "example.com";
  init.pathname = "/Foo/*";
  init.search = "Q=1";
  init.hash = "Top";
  // ignore_case is set through the options argument; the strict pattern below is built without it.
  auto p = UrlPattern::create(init, {.ignore_case = true});
  ASSERT_TRUE(p);
  // The second URL's "EXAMPLE.com" matches because URL parsing lowercases hosts, not because of
  // ignore_case.
  for (const char* u : {"https://example.com/foo/bar?q=1#top", "https://EXAMPLE.com/FOO/x?Q=1#TOP"}) {
    auto url = parse(u);
    ASSERT_TRUE(url);
    EXPECT_TRUE(p->test(*url)) << u;
    EXPECT_TRUE(*p->test(string_input(u))) << u;
  }
  auto strict = UrlPattern::create("https://example.com/Foo/*", std::nullopt);
  ASSERT_TRUE(strict);
  // The protocol still differs ("http" against "https"), and ignore_case does not help with that.
  EXPECT_FALSE(p->test(*parse("http://example.com/foo/bar?q=1#top")));
  EXPECT_FALSE(strict->test(*parse("https://example.com/foo/bar")));
  EXPECT_TRUE(strict->test(*parse("https://example.com/Foo/bar")));
}

TEST(UrlPatternMatch, InputErrorsAndUnparsableInputs) {
  auto p = UrlPattern::create("https://example.com/*", std::nullopt);
  ASSERT_TRUE(p);
  PatternInput dict_with_base;
  dict_with_base.init.pathname = "/x";
  dict_with_base.base_url = "https://example.com";
  // The falsy result means an error; there is no value holding false here.
  EXPECT_FALSE(p->test(dict_with_base));  // a TypeError, as in the standard
  EXPECT_FALSE(p->exec(dict_with_base));
  // An input that is not a URL simply does not match.
  EXPECT_FALSE(*p->test(string_input("not a url")));
  PatternInput bad_port;
  bad_port.init.port = "port";
  // A dictionary port that is not a number gives false, not an error.
  EXPECT_FALSE(*p->test(bad_port));
}

TEST(UrlPatternMatch, ConcurrentMatchingOfOneCompiledPattern) {
  // "-" fails "\w+", so `no` must never match while `yes` always must.
  auto p = UrlPattern::create("https://example.com/:a(\\w+)/*", std::nullopt);
  ASSERT_TRUE(p);
  const auto yes = *parse("https://example.com/abc/def");
  const auto no = *parse("https://example.com/-/def");
  std::vector<std::thread> threads;
  // Each thread counts into its own slot, so no counter is written by two threads.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (!p->test(yes) || p->test(no)) ++wrong[t];
      }
    });
  }
  // The threads are joined before `wrong` is read, so every count is complete when it is checked.
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace qv::url
