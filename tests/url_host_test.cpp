// Host parsing pieces: domain to ASCII, IPv4 and IPv6 forms, and the scheme table.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/url/host.h"
#include "platform/url/idna_update.h"
#include "platform/url/url.h"

namespace {

TEST(UrlHost, DomainToAscii) {
  const struct {
    const char* input;
    const char* output;  // nullptr: failure
  } cases[] = {
      {"app.quillvane.example", "app.quillvane.example"},
      {"App.QuillVane.EXAMPLE", "app.quillvane.example"},
      {"Faß.de", "xn--fa-hia.de"},
      {"bücher.example", "xn--bcher-kva.example"},
      {"xn--a", "xn--a"},              // ASCII domains are only lower-cased
      {"a..b", "a..b"},                // empty labels are allowed
      {"-x-.example", "-x-.example"},  // hyphens are not checked
      {"a\xEF\xBC\x8E"
       "b",
       "a.b"},  // full-width full stop separates labels
      {"", nullptr},
      {"a b", nullptr},
      {"a%b", nullptr},
      {"a\x7F"
       "b",
       nullptr},
      {"\xE2\x80\x8D", nullptr},    // U+200D alone
      {"\xFF", nullptr},            // ill-formed UTF-8
      {"xn--a.\xC3\x9F", nullptr},  // invalid Punycode label next to a non-ASCII one
  };
  for (const auto& c : cases) {
    const auto result = qv::url::domain_to_ascii(c.input);
    if (c.output == nullptr) {
      EXPECT_FALSE(result) << c.input << " gave " << *result;
    } else {
      ASSERT_TRUE(result) << c.input;
      EXPECT_EQ(*result, c.output) << c.input;
    }
  }
}

// The IDNA mapping-table rows newer than the system ICU (WPT toascii.json and IdnaTestV2.json
// check the same rows through the parser).
TEST(UrlHost, DomainToAsciiFollowsTheCurrentMappingTable) {
  const struct {
    const char* input;
    const char* output;  // nullptr: failure
  } cases[] = {
      {"\u10A0\u10A1.example", "xn--rkjc.example"},  // Georgian capitals map to ⴀⴁ
      {"\u1E9E.com", "xn--zca.com"},                 // ẞ maps to ß, not "ss"
      {"FA\u1E9E.de", "xn--fa-hia.de"},
      {"\U0002F868.com", "xn--snl.com"},     // compatibility ideograph with a corrected mapping
      {"look\u180Eout.net", "lookout.net"},  // newly ignored
      {"a\u3164b\U0001D175.example", "ab.example"},
      {"\U000323B0.com", "xn--031o.com"},            // Extension J ideograph, valid
      {"\U0002EBF0", "xn--8g0n"},                    // Extension I ideograph, valid
      {"\u4E00\U000323B0\u4E00", "xn--4gqa14486c"},  // next to the stand-in itself
      {"A\U000323B0.\u00DF", "xn--a-sy94a.xn--zca"},
      {"XN--A-SY94A.\u00DF", "xn--a-sy94a.xn--zca"},  // an "xn--" label holding one
      {"\u05D0\U000323B0", nullptr},                  // a left-to-right ideograph in a right-to-left label
      {"xn--3ba81222b.\u00DF", nullptr},              // decodes to À: not a mapped label
      {"xn--7md.\u00DF", nullptr},                    // decodes to Ⴀ, which is mapped now
      {"look\U000E0001out.net", nullptr},             // tags stay disallowed
      {"a\u200Eb", nullptr},                          // so do bidi controls
  };
  for (const auto& c : cases) {
    const auto result = qv::url::domain_to_ascii(c.input);
    if (c.output == nullptr) {
      EXPECT_FALSE(result) << c.input << " gave " << *result;
    } else {
      ASSERT_TRUE(result) << c.input << ": " << result.error().message;
      EXPECT_EQ(*result, c.output) << c.input;
    }
  }
}

TEST(UrlHost, Punycode) {
  using qv::url::detail::idna_update::punycode_decode;
  using qv::url::detail::idna_update::punycode_encode;
  // RFC 3492, 7.1 (A), and a label with basic code points.
  const std::u32string arabic =
      U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F";
  for (const auto& [text, encoded] : {std::pair{arabic, std::string("egbpdaj6bu4bxfgehfvwxn")},
                                      std::pair{std::u32string(U"a\U000323B0"), std::string("a-sy94a")}}) {
    std::string out;
    ASSERT_TRUE(punycode_encode(text, out));
    EXPECT_EQ(out, encoded);
    std::u32string back;
    ASSERT_TRUE(punycode_decode(encoded, back)) << encoded;
    EXPECT_EQ(back, text) << encoded;
  }
  for (const char* bad : {"b", "a-!", "99999999999999", "ib9b" /* U+D800 */, "-a"}) {
    std::u32string out;
    EXPECT_FALSE(punycode_decode(bad, out)) << bad;
  }
  // Decoded labels stop at 1000 code points, the most ICU encodes.
  for (const std::size_t length : {1000, 1001}) {
    std::u32string label(length - 1, U'x');
    label.push_back(U'\u00E9');
    std::string encoded;
    ASSERT_TRUE(punycode_encode(label, encoded));
    std::u32string out;
    EXPECT_EQ(punycode_decode(encoded, out), length == 1000) << length;
  }
}

TEST(UrlHost, Ipv4Forms) {
  const struct {
    const char* host;
    const char* serialised;  // nullptr: failure
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"1.0x", "1.0.0.0"},
      {"4294967296", nullptr},
      {"1.2.3.256", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1.2.3.08", nullptr},
      {"99999999999999999999", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool ok = qv::url::detail::parse_host(c.host, false, out);
    if (c.serialised == nullptr) {
      EXPECT_FALSE(ok) << c.host << " gave " << out;
    } else {
      ASSERT_TRUE(ok) << c.host;
      EXPECT_EQ(out, c.serialised) << c.host;
    }
  }
  // Only a host whose last label is a number is an IPv4 address.
  EXPECT_TRUE(qv::url::detail::ends_in_a_number("a.1"));
  EXPECT_TRUE(qv::url::detail::ends_in_a_number("a.0x"));
  EXPECT_TRUE(qv::url::detail::ends_in_a_number("1."));
  EXPECT_FALSE(qv::url::detail::ends_in_a_number("1.a"));
  EXPECT_FALSE(qv::url::detail::ends_in_a_number("a.0xg"));
}

// The host parser reads a plain ASCII host in one pass (lower-case it, and read an IPv4 address
// straight from it); every host must come out as the standard's steps one by one give it.
TEST(UrlHost, ShortcutAgreesWithTheFullSteps) {
  std::vector<std::string> hosts = {
      "app.quillvane.example", "App.QuillVane.EXAMPLE", "example.com.", "a..b", ".", "..", "-", "_x_",
      "xn--bcher-kva.example", "XN--BCHER-KVA.example", "xn--a", "xn--", "localhost", "LOCALHOST",
      // IPv4 and what only looks like it
      "127.0.0.1", "1.2.3.4.", "1.2.3.4..", ".1.2.3.4", "1..2", "0x7f.1", "0X7F.0X1", "0x7F.0xa.0XB.0xc", "0x", "0xg",
      "0x.0x", "a.0x", "a.0xG", "a.0x1g", "a.1", "1.a", "1a", "a1", "09", "1.09", "0.0.0.08", "a.09", "0177.0.0.1",
      "00", "0.0", "1.2.3", "1.2", "1.2.3.4.5", "a.b.c.d.1", "256.1.1.1", "1.256", "1.2.65536", "1.16777216",
      "4294967295", "4294967296", "99999999999999999999", "0xffffffff", "0x100000000", "1.2.3.0x100", "1e1", "1.1e1",
      "\u0661.\u0662.\u0663.\u0664",
      // percent-encoded, non-ASCII and forbidden code points: the full steps decide these
      "%31.2.3.4", "%41.example", "a%2Eb", "%", "%zz", "a b", "a|b", "a<b", "a^b", "a\x7F", "a\x01", "a%00b",
      "b\xC3\xBC"
      "cher.example",
      "Fa\xC3\x9F.de", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1",
      "a\xE3\x80\x82"
      "1",
      "\xFF.example", "xn--a.\xC3\x9F"};
  // And hosts made of the pieces above, at random but the same every run.
  const char* const pieces[] = {"0",
                                "1",
                                "7",
                                "9",
                                "x",
                                "X",
                                "a",
                                "F",
                                "g",
                                ".",
                                ".",
                                "%",
                                "2e",
                                "%31",
                                "-",
                                " ",
                                "|",
                                "\xC3\xA9",
                                "\xEF\xBC\x91",
                                "0x",
                                "255",
                                "256",
                                "xn--"};
  std::mt19937 random(19);
  for (int i = 0; i < 20000; ++i) {
    std::string host;
    for (auto length = random() % 8; length > 0; --length) host += pieces[random() % std::size(pieces)];
    hosts.push_back(std::move(host));
  }
  for (const auto& host : hosts) {
    std::string shortcut = "prefix:", full = "prefix:";
    const bool shortcut_ok = qv::url::detail::parse_host(host, false, shortcut);
    const bool full_ok = qv::url::detail::parse_special_host_in_full(host, full);
    ASSERT_EQ(shortcut_ok, full_ok) << host << " gave " << shortcut << " against " << full;
    if (full_ok) {
      ASSERT_EQ(shortcut, full) << host;
    }
  }
}

TEST(UrlHost, Ipv6Forms) {
  const struct {
    const char* host;
    const char* serialised;  // nullptr: failure
  } cases[] = {
      {"[::]", "[::]"},
      {"[::1]", "[::1]"},
      {"[1::]", "[1::]"},
      {"[0:0:1:0:0:0:0:1]", "[0:0:1::1]"},  // the longest run of zeros is compressed
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // the first of equal runs
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // a single zero is not
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[ABCD::EF]", "[abcd::ef]"},
      {"[::1:2:3:4:5:6:7:8]", nullptr},
      {"[1:::2]", nullptr},
      {"[1::2::3]", nullptr},
      {"[12345::]", nullptr},
      {"[::1.2.3]", nullptr},
      {"[::01.2.3.4]", nullptr},
      {"[1:2:3:4:5:6:7:1.2.3.4]", nullptr},
      {"[::1", nullptr},
      {"[]", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool ok = qv::url::detail::parse_host(c.host, false, out);
    if (c.serialised == nullptr) {
      EXPECT_FALSE(ok) << c.host << " gave " << out;
    } else {
      ASSERT_TRUE(ok) << c.host;
      EXPECT_EQ(out, c.serialised) << c.host;
    }
  }
}

TEST(UrlHost, OpaqueHostsAreEncodedNotMapped) {
  std::string out;
  ASSERT_TRUE(qv::url::detail::parse_host("EX\xC3\xA4mple%41", true, out));
  EXPECT_EQ(out, "EX%C3%A4mple%41");
  out.clear();
  EXPECT_FALSE(qv::url::detail::parse_host("a b", true, out));
  out.clear();
  EXPECT_FALSE(qv::url::detail::parse_host("a|b", true, out));
}

TEST(UrlHost, DefaultPorts) {
  EXPECT_EQ(qv::url::default_port("http"), 80);
  EXPECT_EQ(qv::url::default_port("ws"), 80);
  EXPECT_EQ(qv::url::default_port("https"), 443);
  EXPECT_EQ(qv::url::default_port("wss"), 443);
  EXPECT_EQ(qv::url::default_port("ftp"), 21);
  EXPECT_EQ(qv::url::default_port("file"), std::nullopt);
  EXPECT_EQ(qv::url::default_port("HTTP"), std::nullopt);  // schemes are already lower case here
}

}  // namespace
