// URL Pattern internals: the tokenizer, the pattern-string parser that turns one component's
// pattern into a part list, and the two generators that read a part list back (a regular
// expression in ECMAScript syntax, and the normalised pattern string).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/utf8.h"
#include "platform/url/url_pattern.h"

namespace qv::url::pattern {

// Patterns are read as code points; ill-formed UTF-8 becomes U+FFFD.
using text::append_utf8;
using text::decode_utf8;
using text::encode_utf8;

// "Is a valid name code point": ID_Start (or "$", "_") first, ID_Continue (or "$", ZWNJ, ZWJ) after.
bool is_valid_name_code_point(char32_t c, bool first);

enum class TokenType {
  open,
  close,
  regexp,
  name,
  character,
  escaped_char,
  other_modifier,
  asterisk,
  end,
  invalid_char
};
enum class TokenizePolicy { strict, lenient };

struct Token {
  TokenType type;
  std::size_t index;  // code point index of the token in the input
  std::string value;  // UTF-8
};

std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy policy);

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::string value;  // fixed text, or the custom regular expression
  Modifier modifier = Modifier::none;
  std::string name, prefix, suffix;
};

// Per-component options: the delimiter and prefix code points ("" when none; ASCII).
struct Options {
  char delimiter = 0;
  char prefix = 0;
  bool ignore_case = false;
};
inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', 0, false};
inline constexpr Options kPathnameOptions{'/', '/', false};

// The encoding callback applied to fixed text, prefixes and suffixes.
using EncodingCallback = std::expected<std::string, PatternError> (*)(std::string_view);

std::expected<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input, const Options& options,
                                                                    EncodingCallback encode);

struct RegexpAndNames {
  std::string regexp;  // ECMAScript syntax, "^...$"
  std::vector<std::string> names;
};
RegexpAndNames generate_regexp(const std::vector<Part>& parts, const Options& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);
std::string segment_wildcard_regexp(const Options& options);

}  // namespace qv::url::pattern
