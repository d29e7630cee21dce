// Host parsing pieces: domain to ASCII, IPv4 and IPv6 forms, and the scheme table.
#include <gtest/gtest.h>

#include "platform/url/host.h"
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
      {"xn--a", "xn--a"},             // ASCII domains are only lower-cased
      {"a..b", "a..b"},               // empty labels are allowed
      {"-x-.example", "-x-.example"}, // hyphens are not checked
      {"a\xEF\xBC\x8E" "b", "a.b"},   // full-width full stop separates labels
      {"", nullptr},
      {"a b", nullptr},
      {"a%b", nullptr},
      {"a\x7F" "b", nullptr},
      {"\xE2\x80\x8D", nullptr},      // U+200D alone
      {"\xFF", nullptr},              // ill-formed UTF-8
      {"xn--a.\xC3\x9F", nullptr},    // invalid Punycode label next to a non-ASCII one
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

TEST(UrlHost, Ipv4Forms) {
  const struct {
    const char* host;
    const char* serialised;  // nullptr: failure
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},   {"0x7f.1", "127.0.0.1"},       {"0177.0.0.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},  {"4294967295", "255.255.255.255"}, {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},            {"1.0x", "1.0.0.0"},           {"4294967296", nullptr},
      {"1.2.3.256", nullptr},       {"256.1.1.1", nullptr},        {"1.2.3.4.5", nullptr},
      {"1.2.3.08", nullptr},        {"99999999999999999999", nullptr},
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

TEST(UrlHost, Ipv6Forms) {
  const struct {
    const char* host;
    const char* serialised;  // nullptr: failure
  } cases[] = {
      {"[::]", "[::]"},
      {"[::1]", "[::1]"},
      {"[1::]", "[1::]"},
      {"[0:0:1:0:0:0:0:1]", "[0:0:1::1]"},       // the longest run of zeros is compressed
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},   // the first of equal runs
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
