// The bridge's JSON reader: a page's JSON read as JSON.parse reads it, within what native code
// can hold.
#include "shell/bridge/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/json_scan.h"

namespace qv::shell::bridge {
namespace {

using nlohmann::json;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ReadJson, LoneSurrogateEscapesReadAsReplacementCharacters) {
  const struct {
    std::string text;
    std::string value;
  } cases[] = {
      {R"("\ud800")", R},
      {R"("\uDFFF")", R},
      {R"("a\ud800b")", "a" + R + "b"},
      {R"("\udc00\ud800")", R + R},                         // low before high: two lone halves
      {R"("\ud800\ud83d\ude00")", R + "\xF0\x9F\x98\x80"},  // a lone high, then a pair
      {R"("\ud83d\ude00\udc00")", "\xF0\x9F\x98\x80" + R},  // a pair, then a lone low
      {R"("\ud800\u0041")", R + "A"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, no escape
      {R"("\\\ud800")", "\\" + R},
      {R"("\ud800)"
       "\\"
       R"(")",
       ""},  // refused below: an unterminated escape
  };
  for (const auto& c : cases) {
    auto value = read_json(c.text);
    if (c.value.empty()) {
      EXPECT_FALSE(value) << c.text;
      continue;
    }
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    EXPECT_EQ(value->get<std::string>(), c.value) << c.text;
  }
  // In names, in members deep inside, and written back out.
  auto value = read_json(R"({"k\udbff":[{"v":"\udc01"}]})");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(write_json(*value), "{\"k" + R + "\":[{\"v\":\"" + R + "\"}]}");
}

TEST(ReadJson, OtherErrorsAreTheLibrarysOwnMessages) {
  for (std::string_view text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\x01\"", "1 2", "\"\\x\"", "\"\xFF\""}) {
    std::string expected;
    try {
      [[maybe_unused]] const json parsed = json::parse(text);
    } catch (const json::parse_error& e) {
      expected = e.what();
      expected.erase(0, expected.find("] ") + 2);
    }
    auto value = read_json(text);
    ASSERT_FALSE(value) << text;
    EXPECT_EQ(value.error(), expected);
  }
}

TEST(ReadJson, NestingIsBoundedSoThatNoWalkOfTheValueRunsOutOfStack) {
  constexpr std::size_t kMax = text::json_scan::kMaxDepth;
  const std::string too_deep = "parse error: arrays and objects nested deeper than 512 levels";
  auto deepest = read_json(nested(kMax - 2, "{\"a\":[]}"));
  ASSERT_TRUE(deepest) << deepest.error();
  EXPECT_EQ(write_json(*deepest), nested(kMax - 2, "{\"a\":[]}"));
  for (const std::string& text : {nested(kMax + 1), nested(kMax, "{}"), nested(100'000), nested(1'000'000, "1")}) {
    auto value = read_json(text);
    ASSERT_FALSE(value) << text.size();
    EXPECT_EQ(value.error(), too_deep);
  }
  // A defect before the depth is reached is reported as itself.
  auto early = read_json("[x" + nested(100'000));
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().find("syntax error"), std::string::npos) << early.error();
}

}  // namespace
}  // namespace qv::shell::bridge
