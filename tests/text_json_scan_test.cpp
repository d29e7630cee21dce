// The JSON scanner against the full parser: whatever scans is what the full parser accepts, with
// the same decoded strings; what is left to the full parser is only ever refused here.
#include "platform/text/json_scan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace qv::text::json_scan {
namespace {

bool scans(std::string_view text) {
  Scanner scan(text);
  return scan.skip_value() && scan.at_end();
}

TEST(JsonScan, AcceptsExactlyWhatTheFullParserAccepts) {
  for (std::string_view text : std::initializer_list<std::string_view>{
           R"({})", R"([])", R"({"a":[1,-2,0,-0,3.25,1e5,1E-5,2e+3,true,false,null,"x"],"b":{"c":{}}})",
           " \t\r\n[ 1 , { \"k\" : [ ] } ] \n", R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000")", "\"caf\xC3\xA9\"",
           "123456789012345678", "12345678901234567890123", "1.7e308",
           // refused by both
           "", " ", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "[01]", "[-]", "[1.]", "[.5]", "[1e]", "[+1]",
           "[1e999]", "[-1e999]", "[tru]", "[nul]", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"",
           "\"\\ud800\\u0041\"", "\"a\nb\"", "\"\xC3\x28\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"",
           "\"abc", "[1] [2]", "{\"a\":1}}", "[1]x", std::string_view("[1,\0]", 5)}) {
    const bool full = nlohmann::json::accept(text);
    EXPECT_EQ(scans(text), full) << text;
  }
  // Left to the full parser: a byte order mark, nesting deeper than the scanner goes, a number
  // that only underflows.
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF{}"), std::string(600, '[') + std::string(600, ']'), std::string("[1e-400]")}) {
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_FALSE(scans(text));
  }
}

// The depth bound counts every level, those read by `object` and `array` too, and empty
// containers as well: exactly the texts of at most kMaxDepth levels scan.
TEST(JsonScan, NestingIsBoundedAcrossReaders) {
  const auto nested = [](std::size_t depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  EXPECT_TRUE(scans(nested(kMaxDepth, "")));
  EXPECT_FALSE(scans(nested(kMaxDepth + 1, "")));
  EXPECT_FALSE(scans(nested(kMaxDepth, "[]")));
  const auto in_member = [&](std::size_t depth) {
    const std::string text = "{\"a\":[" + nested(depth - 2, "") + "]}";
    Scanner scan(text);
    return scan.object([](std::string_view, Scanner& s) { return s.array([](Scanner& e) { return e.skip_value(); }); });
  };
  EXPECT_TRUE(in_member(kMaxDepth));
  EXPECT_FALSE(in_member(kMaxDepth + 1));
}

TEST(JsonScan, LoneSurrogateEscapesAreFoundAndReplacedInPlace) {
  const struct {
    std::string_view text, replaced;
  } cases[] = {
      {R"("\ud800")", R"("\uFFFD")"},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
      {R"(["\udc00\ud800", "\\ud800", "\\\uDBFF\u0041"])", R"(["\uFFFD\uFFFD", "\\ud800", "\\\uFFFD\u0041"])"},
      {R"("\uD800\uD800\uDC00")", R"("\uFFFD\uD800\uDC00")"},
      {R"("\ud80")", R"("\ud80")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_lone_surrogates(c.text), c.replaced) << c.text;
    EXPECT_EQ(has_lone_surrogate(c.text), c.text != c.replaced) << c.text;
  }
}

// Random damage to valid texts: the scanner never accepts what the full parser refuses.
TEST(JsonScan, DamagedTextsAreNeverAcceptedWhereTheFullParserRefuses) {
  const std::vector<std::string> seeds = {
      R"({"method":"Runtime.bindingCalled","params":{"name":"b","payload":"{\"cmd\":\"x\",\"n\":[1,2.5]}",)"
      R"("executionContextId":3},"sessionId":"ABC"})",
      "[\"\\ud83d\\ude00\", \"caf\xC3\xA9\", -0.5e-3, 12345678901234567890, {\"\": null}]"};
  std::mt19937 random(12345);
  const std::string alphabet = "{}[]\",:\\/u0123456789abcdefABCDEF.eE+- \t\n\x01\x7F\x80\xBF\xC3\xED\xF0\xF4\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % seeds.size()];
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::size_t at = random() % (text.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          if (at < text.size()) text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          if (at < text.size()) text.erase(at, 1);
      }
    }
    if (scans(text)) {
      EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
  }
}

TEST(JsonScan, StringsDecodeAsTheFullParserDecodes) {
  for (std::string_view text : {R"("plain")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u00e9\u20ac\ud83d\ude00\u0000x")",
                                "\"caf\xC3\xA9 \\u00e9\"", R"("")", R"("\\")"}) {
    Scanner scan(text);
    std::string_view out;
    std::string buffer;
    ASSERT_TRUE(scan.string(out, buffer)) << text;
    EXPECT_EQ(out, nlohmann::json::parse(text).get<std::string>()) << text;
  }
}

TEST(JsonScan, ObjectsAndIntegers) {
  Scanner scan(R"({"a":1,"b\u0021":-42,"c":[1,{"d":2}],"e":123456789012345678,"f":1234567890123456789,"g":1.0})");
  std::vector<std::string> seen;
  EXPECT_FALSE(scan.object([&](std::string_view name, Scanner& s) {
    std::int64_t v = 0;
    if (name == "c") return s.skip_value();
    if (!s.integer(v)) {
      seen.push_back(std::string(name) + " refused");
      return name == "f" ? s.skip_value() : false;  // 19 digits: left to the full parser
    }
    seen.push_back(std::string(name) + "=" + std::to_string(v));
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b!=-42", "e=123456789012345678", "f refused", "g refused"}));
}

}  // namespace
}  // namespace qv::text::json_scan
