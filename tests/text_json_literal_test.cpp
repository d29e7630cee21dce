#include "platform/text/json_literal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using qv::text::append_json_string;
using qv::text::json_string;
using qv::text::script_literal;

std::string written(std::string_view text) {
  std::string out = "x";  // appends, never replaces
  append_json_string(out, text);
  return out.substr(1);
}

TEST(JsonString, Escapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"windows", R"("windows")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/<script>", "\"\x7f/<script>\""},
      {"Opening Quillvane\xE2\x80\xA6 \xE2\x80\xA8", "\"Opening Quillvane\xE2\x80\xA6 \xE2\x80\xA8\""},
      {"bad \xC3 byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_string(c.in), c.out);
    // A JSON reader gets the text back (valid input) or its repaired form.
    if (c.in.find('\xC3') == std::string::npos) {
      EXPECT_EQ(nlohmann::json::parse(json_string(c.in)).get<std::string>(), c.in);
    }
  }
}

TEST(JsonString, WellFormedTextIsWrittenAsTheLibraryWritesIt) {
  const std::string cases[] = {
      "",
      "plain ascii / with slash",
      "quote \" backslash \\ end",
      std::string("controls \b\f\n\r\t \x01\x1f and NUL ") + '\0' + " and DEL \x7f",
      "window.__SHELL_INTERNALS__.runCallback(123, {\"a\":\"\\u00e9\"})",
      "two-byte \xC3\xA9, three-byte \xE2\x82\xAC, four-byte \xF0\x9F\x98\x80, last \xF4\x8F\xBF\xBF",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(written(text), nlohmann::json(text).dump()) << text;
    EXPECT_EQ(nlohmann::json::parse(written(text)).get<std::string>(), text);
  }
}

// One U+FFFD for each maximal subpart, as TextDecoder reads the same bytes.
TEST(JsonString, IllFormedUtf8IsOneReplacementPerMaximalSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    std::string read_back;
  } cases[] = {
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xC3", R},         // cut short at the end
      {"\xC3(", R + "("},  // cut short mid-text
      {"\xE2\x80", R},     // one subpart of two bytes
      {"\xF0\x9F\x98"
       "x",
       R + "x"},                            // one subpart of three bytes
      {"\xC0\xAF", R + R},                  // overlong '/'
      {"\xE0\x80\xAF", R + R + R},          // overlong, three bytes
      {"\xED\xA0\x80", R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80 lone continuation", R + " lone continuation"},
  };
  for (const auto& c : cases) {
    auto parsed = nlohmann::json::parse(written(c.text), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << written(c.text);
    EXPECT_EQ(parsed.get<std::string>(), c.read_back) << testing::PrintToString(c.text);
    EXPECT_EQ(json_string(c.text), written(c.text));
  }
}

TEST(ScriptLiteral, EscapesBackslashAndSingleQuote) {
  EXPECT_EQ(script_literal(json_string("windows")), R"(JSON.parse('"windows"'))");
  EXPECT_EQ(script_literal(json_string("windows")).size(), 23u);
  // A single quote comes out as backslash, quote.
  EXPECT_EQ(script_literal(json_string("it's")), R"(JSON.parse('"it\'s"'))");
  // One backslash: two after the JSON escape, four in the script string.
  EXPECT_EQ(script_literal(json_string("a\\b")), R"(JSON.parse('"a\\\\b"'))");
  EXPECT_EQ(script_literal(R"({"k":[1,"x"]})"), R"(JSON.parse('{"k":[1,"x"]}'))");
}

TEST(ScriptLiteral, LineBreaksBetweenTokensStayInsideTheString) {
  EXPECT_EQ(script_literal("{\n  \"a\": 1\r\n}"), R"(JSON.parse('{\n  "a": 1\r\n}'))");
}

}  // namespace
