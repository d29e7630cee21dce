// WHATWG "parse a MIME type" and serialisation, on the cases the bridge meets.
#include <gtest/gtest.h>

#include "platform/text/media_type.h"

namespace qv::text {
namespace {

// Parsed inputs serialise as follows. Type, subtype and parameter names are lowercased, and values
// keep their case. Spaces around the type and after ; are dropped. Values are quoted only when
// they hold characters outside the token set, so "b c" is quoted and "utf-8" loses its quotes. A
// parameter with no name or no value is skipped, and for repeated names only the first is kept.
TEST(MediaType, ParsesAndSerialisesAsTheStandardDoes) {
  struct Case {
    std::string input;
    std::optional<std::string> serialized;  // nullopt: failure
  };
  std::vector<Case> cases = {
      {"application/json", "application/json"},
      {"  Application/JSON \t", "application/json"},
      {"application/json; charset=UTF-8", "application/json;charset=UTF-8"},
      {"application/json;CHARSET=\"utf-8\"", "application/json;charset=utf-8"},
      {"text/plain;a=1;a=2", "text/plain;a=1"},  // the first one wins
      {"text/plain;a=\"x\\\"y\\\\\";b=2", "text/plain;a=\"x\\\"y\\\\\";b=2"},
      {"text/plain;a=\"open", "text/plain;a=open"},
      {"text/plain;=x;b", "text/plain"},  // no name, no value: skipped
      {"text/plain;a=", "text/plain"},
      {"text/plain;a=\"\"", "text/plain;a=\"\""},
      {"text/plain ;a=b", "text/plain;a=b"},
      {"text/plain;a=b c", "text/plain;a=\"b c\""},
      {"", std::nullopt},
      {"json", std::nullopt},
      {"/json", std::nullopt},
      {"application/", std::nullopt},
      {"application/ ", std::nullopt},
      {"appli cation/json", std::nullopt},
      {"application/js(on", std::nullopt},
      {"application /json", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_media_type(c.input);
    // Stops the case when parsing success differs from the expectation, before *c.serialized could
    // be read from a nullopt.
    ASSERT_EQ(parsed.has_value(), c.serialized.has_value()) << c.input;
    if (parsed) {
      EXPECT_EQ(parsed->serialize(), *c.serialized) << c.input;
    }
  }
}

TEST(MediaType, EqualityIncludesParameters) {
  // Type and subtype compare case-insensitively because both are lowercased on parsing.
  EXPECT_EQ(parse_media_type("APPLICATION/json"), parse_media_type("application/json"));
  // A parameter makes otherwise equal types unequal.
  EXPECT_NE(parse_media_type("application/json;charset=utf-8"), parse_media_type("application/json"));
}

}  // namespace
}  // namespace qv::text
