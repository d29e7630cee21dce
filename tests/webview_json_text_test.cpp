/*
 * Checks append_json_string, which appends a quoted, escaped JSON string to an existing buffer.
 * Well-formed UTF-8 must come out byte for byte as nlohmann::json's dump writes it and parse back
 * unchanged. Malformed bytes must still give text the parser accepts, with U+FFFD in their place.
 */
#include "platform/webview/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using qv::webview::append_json_string;

std::string written(std::string_view text) {
  std::string out = "x";  // appends, never replaces
  append_json_string(out, text);
  // substr(1) removes the seed character, so the result is exactly the appended text.
  return out.substr(1);
}

TEST(JsonText, WellFormedTextIsWrittenAsTheLibraryWritesIt) {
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

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const struct {
    std::string text;
    std::string read_back;
  } cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                           // cut short at the end
      {"\xC3(", "\xEF\xBF\xBD("},                                         // cut short mid-text
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                           // overlong '/'
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong, three bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\x80 lone continuation", "\xEF\xBF\xBD lone continuation"},
  };
  for (const auto& c : cases) {
    // With exceptions off, a parse error returns a discarded value, so the assert can report the
    // written text instead of throwing.
    auto parsed = nlohmann::json::parse(written(c.text), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << written(c.text);
    EXPECT_EQ(parsed.get<std::string>(), c.read_back);
  }
}

}  // namespace
