#include "platform/text/json_literal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using qv::text::json_string;
using qv::text::script_literal;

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
