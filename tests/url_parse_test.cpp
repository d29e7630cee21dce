// The URL parser on the URLs this program meets, beyond the WPT data that the conformance
// runner checks: getters, origins, relative resolution, failures, and the round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/url/url.h"

namespace {

using qv::url::parse;
using qv::url::Url;

struct Getters {
  const char* input;
  const char* href;
  const char* host;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
  const char* origin;
};

class UrlGetters : public testing::TestWithParam<Getters> {};

TEST_P(UrlGetters, MatchTheUrlApi) {
  const Getters& g = GetParam();
  const auto url = parse(g.input);
  ASSERT_TRUE(url) << g.input << ": " << url.error().message;
  EXPECT_EQ(url->href(), g.href);
  EXPECT_EQ(url->host(), g.host);
  EXPECT_EQ(url->hostname(), g.hostname);
  EXPECT_EQ(url->port(), g.port);
  EXPECT_EQ(url->pathname(), g.pathname);
  EXPECT_EQ(url->search(), g.search);
  EXPECT_EQ(url->hash(), g.hash);
  EXPECT_EQ(url->origin(), g.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Typical, UrlGetters,
    testing::Values(
        // The default port is never stored, written or not.
        Getters{"https://app.quillvane.example:443/beta/?desktop=1", "https://app.quillvane.example/beta/?desktop=1",
                "app.quillvane.example", "app.quillvane.example", "", "/beta/", "?desktop=1", "",
                "https://app.quillvane.example"},
        // Bridge requests keep the command name percent-encoded in the path.
        Getters{"http://ipc.localhost/plugin%3Awindow%7Cclose", "http://ipc.localhost/plugin%3Awindow%7Cclose",
                "ipc.localhost", "ipc.localhost", "", "/plugin%3Awindow%7Cclose", "", "", "http://ipc.localhost"},
        Getters{"http://shell.localhost", "http://shell.localhost/", "shell.localhost", "shell.localhost", "", "/", "",
                "", "http://shell.localhost"},
        Getters{"HTTPS://App.QuillVane.Example:8443/a/../b/./c?x#y", "https://app.quillvane.example:8443/b/c?x#y",
                "app.quillvane.example:8443", "app.quillvane.example", "8443", "/b/c", "?x", "#y",
                "https://app.quillvane.example:8443"},
        Getters{"https://app.quillvane.example:0443/", "https://app.quillvane.example/", "app.quillvane.example",
                "app.quillvane.example", "", "/", "", "", "https://app.quillvane.example"},
        Getters{"http://app.quillvane.example:443/", "http://app.quillvane.example:443/", "app.quillvane.example:443",
                "app.quillvane.example", "443", "/", "", "", "http://app.quillvane.example:443"},
        Getters{"https://[2001:DB8:0:0:1:0:0:1]:8443/x", "https://[2001:db8::1:0:0:1]:8443/x",
                "[2001:db8::1:0:0:1]:8443", "[2001:db8::1:0:0:1]", "8443", "/x", "", "",
                "https://[2001:db8::1:0:0:1]:8443"},
        Getters{"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", "127.0.0.1", "", "/", "", "", "http://127.0.0.1"},
        Getters{"https://Bücher.example/ä?ä#ä", "https://xn--bcher-kva.example/%C3%A4?%C3%A4#%C3%A4",
                "xn--bcher-kva.example", "xn--bcher-kva.example", "", "/%C3%A4", "?%C3%A4", "#%C3%A4",
                "https://xn--bcher-kva.example"},
        Getters{"blob:https://app.quillvane.example/0c1d", "blob:https://app.quillvane.example/0c1d", "", "", "",
                "https://app.quillvane.example/0c1d", "", "", "https://app.quillvane.example"},
        Getters{"file:///C:/dir/../x", "file:///C:/x", "", "", "", "/C:/x", "", "", "null"},
        Getters{"file://localhost/etc/hosts", "file:///etc/hosts", "", "", "", "/etc/hosts", "", "", "null"},
        Getters{"data:text/plain,hi there", "data:text/plain,hi there", "", "", "", "text/plain,hi there", "", "",
                "null"},
        Getters{"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/", "", "", "", "//not-a-host/", "", "", "null"},
        Getters{"about:blank", "about:blank", "", "", "", "blank", "", "", "null"}));

TEST(UrlParse, RecordPartsDistinguishNullFromEmpty) {
  const auto empty = parse("https://a.example/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");

  const auto none = parse("https://a.example/");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);

  const auto url = parse("https://user:pa%3Ass@app.quillvane.example:8443/p?q#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pa%3Ass");
  EXPECT_EQ(url->port_number(), std::optional<std::uint16_t>(8443));
  EXPECT_EQ(url->query(), std::optional<std::string_view>("q"));
  EXPECT_EQ(url->fragment(), std::optional<std::string_view>("f"));
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());

  const auto opaque = parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_FALSE(opaque->is_special());
}

TEST(UrlParse, CredentialsWithoutUsernameOrPassword) {
  const struct {
    const char* input;
    const char* href;
    const char* username;
    const char* password;
  } cases[] = {
      {"https://:secret@h.example/", "https://:secret@h.example/", "", "secret"},
      {"https://user:@h.example/", "https://user@h.example/", "user", ""},
      {"https://:@h.example/", "https://h.example/", "", ""},
      {"https://a@b@h.example/", "https://a%40b@h.example/", "a%40b", ""},
      {"https://a:b:c@h.example/", "https://a:b%3Ac@h.example/", "a", "b%3Ac"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_EQ(url->username(), c.username) << c.input;
    EXPECT_EQ(url->password(), c.password) << c.input;
    EXPECT_EQ(url->hostname(), "h.example") << c.input;
  }
}

// The host ends at the first ':' outside brackets after the last '@'; colons and brackets in the
// userinfo play no part.
TEST(UrlParse, HostAndPortFollowTheLastAt) {
  const struct {
    const char* input;
    const char* host;  // nullptr: failure
  } cases[] = {
      {"http://u:p@h.example:81/", "h.example:81"},
      {"http://u:p@h.example/", "h.example"},
      {"http://a[:b@h.example:83/", "h.example:83"},
      {"http://a]:b@[::1]:84/", "[::1]:84"},
      {"http://[::1]@h.example:85/", "h.example:85"},
      {"http://a:b@c:d@h.example:86/", "h.example:86"},
      {"http://[::1]:87/", "[::1]:87"},
      {"http://[::1:88/", nullptr},
      {"http://u@:89/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input);
    if (c.host == nullptr) {
      EXPECT_FALSE(url) << c.input << " gave " << url->href();
    } else {
      ASSERT_TRUE(url) << c.input;
      EXPECT_EQ(url->host(), c.host) << c.input;
    }
  }
}

TEST(UrlParse, ResolvesAgainstBase) {
  const auto base = parse("https://app.quillvane.example/beta/index.html?desktop=1#top");
  ASSERT_TRUE(base);
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"", "https://app.quillvane.example/beta/index.html?desktop=1"},
      {"#x", "https://app.quillvane.example/beta/index.html?desktop=1#x"},
      {"?v=2", "https://app.quillvane.example/beta/index.html?v=2"},
      {"page", "https://app.quillvane.example/beta/page"},
      {"../up", "https://app.quillvane.example/up"},
      {"/root?a", "https://app.quillvane.example/root?a"},
      {"\\\\cdn.example\\lib.js", "https://cdn.example/lib.js"},
      {"//www.quillvane.example/beta/?desktop=1", "https://www.quillvane.example/beta/?desktop=1"},
      {"https:other", "https://app.quillvane.example/beta/other"},
      {"http:other", "http://other/"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input, &*base);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }

  const auto file_base = parse("file:///C:/app/index.html");
  ASSERT_TRUE(file_base);
  EXPECT_EQ(parse("/other", &*file_base)->href(), "file:///C:/other");
  EXPECT_EQ(parse("..\\..\\..\\x", &*file_base)->href(), "file:///C:/x");
  EXPECT_EQ(parse("D|/y", &*file_base)->href(), "file:///D:/y");
}

TEST(UrlParse, RejectsWhatTheStandardRejects) {
  const char* const inputs[] = {
      "",                         // no scheme, no base
      "app.quillvane.example",    // no scheme
      "https://",                 // special URL without host
      "https://user@/",           // credentials without host
      "http://a.example:65536/",  // port out of range
      "http://a.example:8o/",     // port not a number
      "http://[::1/",             // unclosed IPv6 address
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[::1.2.3.256]/",
      "https://exa mple.com/",   // forbidden host code point
      "https://a%00b.example/",  // forbidden after percent-decoding
      "http://1.2.3.256/",       // IPv4 part out of range
      "http://4294967296/",
      "http://1.2.3.09/",               // "09" is not octal, and the host ends in a number
      "https://\xE2\x80\x8D.example/",  // lone zero-width joiner (CheckJoiners)
      "https://\xFF.example/",          // ill-formed UTF-8 reads as U+FFFD, which IDNA refuses
  };
  for (const char* input : inputs) {
    const auto url = parse(input);
    EXPECT_FALSE(url) << input << " parsed as " << url->href();
    if (!url) {
      EXPECT_FALSE(url.error().message.empty());
    }
    EXPECT_FALSE(qv::url::can_parse(input)) << input;
  }
  const auto opaque_base = parse("about:blank");
  ASSERT_TRUE(opaque_base);
  EXPECT_FALSE(parse("relative", &*opaque_base));
  EXPECT_EQ(parse("#frag", &*opaque_base)->href(), "about:blank#frag");
}

TEST(UrlParse, CleansInputLikeTheStandard) {
  EXPECT_EQ(parse("  \t https://a.exa\nmple/p\r\nath \x01")->href(), "https://a.example/path");
  // Ill-formed UTF-8 outside the host becomes U+FFFD, percent-encoded.
  EXPECT_EQ(parse("https://a.example/\xFF")->href(), "https://a.example/%EF%BF%BD");
}

// Found by the parse fuzzer (the check, not the parser, was wrong): an empty fragment is kept in
// href while hash() is empty.
TEST(UrlParse, FuzzRegressionEmptyFragmentOnOpaquePath) {
  const auto url = parse("test:test\n#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "test:test#");
  EXPECT_EQ(url->hash(), "");
  EXPECT_EQ(url->fragment(), std::optional<std::string_view>(""));
}

TEST(UrlParse, HrefParsesBackToItself) {
  const char* const inputs[] = {
      "web+demo:/.//not-a-host/",   "non-special:/..//p",       "http://example.com/\\\\foo\\..\\bar",
      "file:///C|/a/../../b",       "file://host/C:/x",         "data:x ?y #z",
      "https://h.example/%2e%2E/a", "foo://host:99999999/",     "sc://\xC3\xB1/p?q#f",
      "https://a..b.example./",     "http://[::ffff:1.2.3.4]/", "HTTP://EX%41MPLE.com/",
  };
  for (const char* input : inputs) {
    const auto url = parse(input);
    if (!url) continue;
    const auto again = parse(url->href());
    ASSERT_TRUE(again) << input << " -> " << url->href();
    EXPECT_EQ(again->href(), url->href()) << input;
    EXPECT_EQ(*again, *url) << input;
  }
}

// The path as the standard's path state builds it, code point by code point: a list of
// segments, each percent-encoded as it is read, with "." and ".." applied at each segment's end.
// `rest` follows the path's first '/'; it has no Windows drive letter.
std::string path_step_by_step(std::string_view rest, bool special) {
  auto is_in = [](std::string_view s, std::initializer_list<std::string_view> lower) {
    std::string folded(s);
    for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return std::find(lower.begin(), lower.end(), folded) != lower.end();
  };
  std::vector<std::string> path;
  std::string buffer;
  for (std::size_t i = 0;; ++i) {
    const int c = i < rest.size() ? static_cast<unsigned char>(rest[i]) : -1;
    const bool end = c == -1 || c == '?' || c == '#';
    const bool slash = c == '/' || (special && c == '\\');
    if (!end && !slash) {
      const bool in_path_set =
          c <= 0x20 || c >= 0x7F || std::string_view("\"#<>?^`{}").find(static_cast<char>(c)) != std::string_view::npos;
      if (in_path_set) {
        constexpr char kHex[] = "0123456789ABCDEF";
        buffer += {'%', kHex[c >> 4], kHex[c & 15]};
      } else {
        buffer.push_back(static_cast<char>(c));
      }
      continue;
    }
    if (is_in(buffer, {"..", ".%2e", "%2e.", "%2e%2e"})) {
      if (!path.empty()) path.pop_back();
      if (!slash) path.emplace_back();
    } else if (is_in(buffer, {".", "%2e"})) {
      if (!slash) path.emplace_back();
    } else {
      path.push_back(buffer);
    }
    buffer.clear();
    if (end) break;
  }
  std::string serialised;
  for (const auto& segment : path) serialised.append("/").append(segment);
  return serialised;
}

// The parser reads a path a whole segment at a time and encodes only the segments that need it;
// the result must be the standard's, code point by code point.
TEST(UrlParse, PathsAgreeWithTheStepByStepPathState) {
  std::vector<std::string> paths = {"/",
                                    "//",
                                    "/a/b/c",
                                    "/a/./b/../c",
                                    "/..",
                                    "/../..",
                                    "/a/..",
                                    "/a/.",
                                    "/%2e/%2E%2e/.%2E/x",
                                    "/a b/c^d/{e}",
                                    "/caf\xC3\xA9/",
                                    "/a\\b\\..\\c",
                                    "/a/b?q/../x#f",
                                    "/a/..?q",
                                    "/.#f",
                                    "/%/%zz/%41"};
  const char* const pieces[] = {"a", "bc", "Z", ".",  "..", "%2e", "%2E", "%",        "/",    "/", "/", "\\",
                                " ", "^",  "{", "\"", "`",  "'",   "~",   "\xC3\xA9", "\x01", "?", "#", "%41"};
  std::mt19937 random(6);
  for (int i = 0; i < 20000; ++i) {
    std::string path = "/";
    for (auto length = random() % 10; length > 0; --length) path += pieces[random() % std::size(pieces)];
    paths.push_back(std::move(path));
  }
  for (const std::string_view prefix : {"http://h", "web+demo://h", "file://h"}) {
    const bool special = prefix != "web+demo://h";
    for (const auto& path : paths) {
      const auto url = parse(std::string(prefix) + path);
      ASSERT_TRUE(url) << prefix << path;
      // Trailing C0 controls and spaces are not part of the input.
      std::string_view rest = std::string_view(path).substr(1);
      while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= 0x20) rest.remove_suffix(1);
      ASSERT_EQ(url->pathname(), path_step_by_step(rest, special)) << prefix << path;
    }
  }
}

TEST(UrlParse, ParsesFromManyThreadsAtOnce) {
  // The IDNA object is shared by every thread; results must not depend on who else parses.
  const char* const inputs[] = {"https://bücher.example/", "https://faß.de/", "https://EXAMPLE.com/x",
                                "https://παράδειγμα.δοκιμή/"};
  std::vector<std::string> expected;
  for (const char* s : inputs) expected.emplace_back(parse(s)->href());
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::size_t k = static_cast<std::size_t>(i + t) % std::size(inputs);
        const auto url = parse(inputs[k]);
        if (!url || url->href() != expected[k]) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
