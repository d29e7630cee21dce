// Tokenizer, pattern-string parser and generators of the URL Pattern Standard:
// URL Pattern Standard, "tokenizing"
// URL Pattern Standard, "parsing pattern strings"
#include "platform/url/pattern_parser.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

namespace qv::url::pattern {

namespace {

// Every failure in this file is reported as a PatternError that carries only a message text.
PatternError error(std::string message) { return PatternError{std::move(message)}; }

// Tests ASCII digits only; numbered group names start with one, and custom names never do, because
// a name's first code point must be ID_Start, "$" or "_".
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// URL Pattern Standard, "is a valid name code point"
bool is_valid_name_code_point(char32_t c, bool first) {
  // "$" is accepted at any position, so it is checked before the split into first and later code
  // points.
  if (c == '$') return true;
  // For the first code point, "_" is added to ICU's ID_Start property.
  if (first) return c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

namespace {

// URL Pattern Standard, "tokenize"
class Tokenizer {
 public:
  // Only a view of the input is kept, so the caller's code point string must outlive run(); each
  // token value is re-encoded as UTF-8.
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // index_ marks the start of the token being read and next_ the code point after the last one
  // read; every branch ends by adding a token, which moves index_ forward. For example ":id(\d+)?"
  // yields name "id", regexp "\d+", other_modifier "?" and then end.
  std::expected<std::vector<Token>, PatternError> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      if (cp_ == '*') {
        add_default(TokenType::asterisk);
        continue;
      }
      if (cp_ == '+' || cp_ == '?') {
        add_default(TokenType::other_modifier);
        continue;
      }
      if (cp_ == '\\') {
        // A backslash as the last code point has nothing to escape; lenient mode records it as an
        // invalid_char token and moves past it.
        if (index_ == input_.size() - 1) {
          if (!tokenizing_error(next_, index_)) return std::unexpected(error_);
          continue;
        }
        // The token index stays at the backslash, but the value is only the escaped code point, so
        // "\+" gives an escaped_char token whose value is "+".
        const std::size_t escaped_index = next_;
        get_next();
        add(TokenType::escaped_char, next_, escaped_index, next_ - escaped_index);
        continue;
      }
      if (cp_ == '{') {
        add_default(TokenType::open);
        continue;
      }
      if (cp_ == '}') {
        add_default(TokenType::close);
        continue;
      }
      if (cp_ == ':') {
        std::size_t name_position = next_;
        const std::size_t name_start = name_position;
        // The scan stops at the first code point that is not a valid name code point, so the name
        // covers [name_start, name_position); for ":id(" it stops at "(" and gives "id".
        while (name_position < input_.size()) {
          seek_and_get_next(name_position);
          if (!is_valid_name_code_point(cp_, name_position == name_start)) break;
          name_position = next_;
        }
        // A ":" with no name after it, such as ":/", is an error; lenient mode turns just the ":"
        // into an invalid_char token.
        if (name_position <= name_start) {
          if (!tokenizing_error(name_start, index_)) return std::unexpected(error_);
          continue;
        }
        add(TokenType::name, name_position, name_start, name_position - name_start);
        continue;
      }
      if (cp_ == '(') {
        if (!regexp()) return std::unexpected(error_);
        continue;
      }
      add_default(TokenType::character);
    }
    // The end token has an empty value and the input length as its index; the parser relies on it
    // to finish.
    add(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // URL Pattern Standard, "tokenize" (its steps for "(": a regexp token)
  // Returns false when the policy is strict and the error must be thrown.
  bool regexp() {
    // depth counts the already-read opening "(", and position walks the body from the code point
    // after it.
    std::size_t depth = 1;
    std::size_t position = next_;
    const std::size_t start = position;
    bool failed = false;
    while (position < input_.size()) {
      seek_and_get_next(position);
      // Any non-ASCII code point fails, and so does a "?" directly after the opening "(".
      if (cp_ >= 0x80 || (position == start && cp_ == '?')) {
        failed = true;
        break;
      }
      // An escape skips both code points at once; the escaped code point must be ASCII too, and a
      // trailing backslash fails.
      if (cp_ == '\\') {
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        get_next();
        if (cp_ >= 0x80) {
          failed = true;
          break;
        }
        position = next_;
        continue;
      }
      if (cp_ == ')') {
        // Closing the outermost group ends the scan with position one past the ")".
        if (--depth == 0) {
          position = next_;
          break;
        }
      } else if (cp_ == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        const std::size_t temporary = next_;
        get_next();
        if (cp_ != '?') {
          failed = true;
          break;
        }
        next_ = temporary;
      }
      position = next_;
    }
    // On failure the lenient invalid_char token spans only the opening "(", and tokenizing resumes
    // after it.
    if (failed) return tokenizing_error(start, index_);
    if (depth != 0) return tokenizing_error(start, index_);
    // position is one past the ")", which is excluded: for "(\d+)" at the start of the input,
    // start is 1, position is 5 and the length is 3, giving "\d+".
    const std::size_t length = position - start - 1;
    // An empty group "()" is an error.
    if (length == 0) return tokenizing_error(start, index_);
    add(TokenType::regexp, position, start, length);
    return true;
  }

  // URL Pattern Standard, "seek and get the next code point"
  void seek_and_get_next(std::size_t index) {
    // Leaves next_ one past the code point it reads.
    next_ = index;
    get_next();
  }
  // URL Pattern Standard, "get the next code point"
  void get_next() { cp_ = input_[next_++]; }

  // URL Pattern Standard, "add a token"
  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    // The token index is always index_, even when the value starts later, as for names and
    // escapes; index_ then jumps to next_position.
    tokens_.push_back(Token{type, index_, encode_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  // URL Pattern Standard, "add a token with default position and length"
  // URL Pattern Standard, "add a token with default length"
  void add_default(TokenType type) { add(type, next_, index_, next_ - index_); }

  // URL Pattern Standard, "process a tokenizing error"
  bool tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // Strict mode stores the error with the position of the offending text and tells the caller to
    // stop.
    if (policy_ == TokenizePolicy::strict) {
      error_ = error("invalid pattern syntax at position " + std::to_string(value_position));
      return false;
    }
    // Lenient mode keeps the skipped text as an invalid_char token and continues at next_position.
    add(TokenType::invalid_char, next_position, value_position, next_position - value_position);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  // index_ is the start of the current token; next_ is one past the last code point read.
  std::size_t index_ = 0, next_ = 0;
  char32_t cp_ = 0;
  PatternError error_;
};

}  // namespace

// URL Pattern Standard, "tokenize"
std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// ---------------------------------------------------------------------------------------------
// Pattern parser

// URL Pattern Standard, "escape a regexp string"
std::string escape_regexp_string(std::string_view input) {
  // Works byte by byte; UTF-8 lead and continuation bytes are never in the set, so they pass
  // through unchanged. "a.b" becomes "a\.b".
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// URL Pattern Standard, "escape a pattern string"
std::string escape_pattern_string(std::string_view input) {
  // Escapes the code points that would otherwise start a name, group, regexp or modifier, so "a:b"
  // reads back as text and not as a name.
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// URL Pattern Standard, "generate a segment wildcard regexp"
std::string segment_wildcard_regexp(const Options& options) {
  // With the pathname delimiter "/" this gives "[^\/]+?", a lazy run of one or more code points
  // other than the delimiter; with no delimiter it is "[^]+?".
  std::string out = "[^";
  if (options.delimiter) out += escape_regexp_string(std::string_view(&options.delimiter, 1));
  out += "]+?";
  return out;
}

namespace {

// A regexp token with exactly this value is stored as a full wildcard part.
constexpr std::string_view kFullWildcard = ".*";

// URL Pattern Standard, "parse a pattern string"
// URL Pattern Standard, "pattern parser"
class PatternParser {
 public:
  // The segment wildcard text is computed once, so regexp tokens equal to it can be recognised in
  // add_part.
  PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each pass consumes one construct: an optional character plus a name, regexp or wildcard and a
  // modifier; plain text; a "{...}" group; or the end. With pathname options, "/:id?" gives one
  // part with prefix "/", name "id" and the optional modifier.
  std::expected<std::vector<Part>, PatternError> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : std::string();
        // Only a character equal to the options prefix stays as the part's prefix; with pathname
        // options, the "-" in "-:id" becomes fixed text instead.
        if (!prefix.empty() && !(options_.prefix != 0 && prefix.size() == 1 && prefix[0] == options_.prefix)) {
          pending_ += prefix;
          prefix.clear();
        }
        // Pending text must become its own part first, so that parts keep their order.
        if (!flush_pending()) return std::unexpected(error_);
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, "", modifier)) return std::unexpected(error_);
        continue;
      }
      // A character that was consumed with no name or regexp after it is plain text.
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      // A group is read as prefix text, then an optional name and regexp or wildcard, then suffix
      // text, "}" and an optional modifier.
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return std::unexpected(error("expected '}'"));
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier)) return std::unexpected(error_);
        continue;
      }
      // Anything else must be the end token; a stray "}" or a modifier after plain text, as in
      // "a?", fails here.
      if (!flush_pending()) return std::unexpected(error_);
      if (!try_consume(TokenType::end)) return std::unexpected(error("unexpected pattern token"));
    }
    return std::move(parts_);
  }

 private:
  // URL Pattern Standard, "try to consume a token"
  const Token* try_consume(TokenType type) {
    // Returned pointers stay valid because tokens_ never changes after construction.
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  // URL Pattern Standard, "try to consume a modifier token"
  const Token* try_consume_modifier() {
    // "*" after a part is its modifier, the same as "?" and "+".
    const Token* t = try_consume(TokenType::other_modifier);
    return t ? t : try_consume(TokenType::asterisk);
  }
  // URL Pattern Standard, "try to consume a regexp or wildcard token"
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    // An asterisk is a wildcard only when no name precedes it, so in ":id*" it is left for the
    // modifier; a regexp may follow a name, as in ":id(\d+)".
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  // URL Pattern Standard, "consume text"
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // Turns the callback's expected result into this class's convention of a bool plus error_.
  bool encode(std::string_view value, std::string& out) {
    auto r = encode_(value);
    if (!r) {
      error_ = std::move(r.error());
      return false;
    }
    out = std::move(*r);
    return true;
  }

  // URL Pattern Standard, "maybe add a part from the pending fixed value"
  bool flush_pending() {
    // pending_ is cleared only after encoding succeeds.
    if (pending_.empty()) return true;
    Part part;
    if (!encode(pending_, part.value)) return false;
    pending_.clear();
    parts_.push_back(std::move(part));
    return true;
  }

  // URL Pattern Standard, "add a part"
  // URL Pattern Standard, "is a duplicate name"
  bool add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = Modifier::optional;
      else if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
      else if (modifier_token->value == "+") modifier = Modifier::one_or_more;
    }
    // "{abc}" without a modifier is only text, so it joins the pending text around it.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_ += prefix;
      return true;
    }
    if (!flush_pending()) return false;
    if (!name_token && !regexp_or_wildcard) {
      // A group of plain text with a modifier, such as "{abc}?". The suffix is empty here.
      if (prefix.empty()) return true;
      Part part;
      if (!encode(prefix, part.value)) return false;
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return true;
    }
    std::string regexp_value;
    // A name without a regexp takes the segment wildcard, "*" takes the full wildcard, and a
    // regexp token takes its own value.
    if (!regexp_or_wildcard) regexp_value = segment_wildcard_;
    else if (regexp_or_wildcard->type == TokenType::asterisk) regexp_value = kFullWildcard;
    else regexp_value = regexp_or_wildcard->value;

    Part part;
    part.type = PartType::regexp;
    // A custom regexp equal to a wildcard's text becomes that wildcard with an empty value, so
    // "(.*)" is stored like "*".
    if (regexp_value == segment_wildcard_) {
      part.type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      part.type = PartType::full_wildcard;
      regexp_value.clear();
    }
    part.value = std::move(regexp_value);
    part.modifier = modifier;
    if (name_token) {
      part.name = name_token->value;
    } else {
      part.name = std::to_string(next_numeric_name_++);
    }
    // The name is checked against every earlier non-fixed part, numbered ones included.
    for (const Part& p : parts_) {
      if (p.type != PartType::fixed_text && p.name == part.name) {
        error_ = error("duplicate group name \"" + part.name + "\"");
        return false;
      }
    }
    // The prefix and suffix are encoded only after the name check has passed.
    if (!encode(prefix, part.prefix) || !encode(suffix, part.suffix)) return false;
    parts_.push_back(std::move(part));
    return true;
  }

  std::vector<Token> tokens_;
  Options options_;
  EncodingCallback encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  // Collects fixed text until a non-fixed part or the end forces it into a part.
  std::string pending_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
  PatternError error_;
};

// URL Pattern Standard, "convert a modifier to a string"
std::string_view modifier_string(Modifier m) {
  // Modifier::none maps to an empty string, so callers can append the result unconditionally.
  switch (m) {
    case Modifier::zero_or_more:
      return "*";
    case Modifier::optional:
      return "?";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return "";
}

}  // namespace

// URL Pattern Standard, "parse a pattern string"
std::expected<std::vector<Part>, PatternError> parse_pattern_string(std::string_view input, const Options& options,
                                                                    EncodingCallback encode) {
  // Strict mode makes bad syntax fail here with its code point position.
  auto tokens = tokenize(decode_utf8(input), TokenizePolicy::strict);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return PatternParser(std::move(*tokens), options, encode).run();
}

// URL Pattern Standard, "generate a regular expression and name list"
RegexpAndNames generate_regexp(const std::vector<Part>& parts, const Options& options) {
  // names gets one entry for each non-fixed part, in the order of the capturing groups this
  // function wraps around those parts.
  RegexpAndNames out;
  std::string& r = out.regexp;
  r = "^";
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        r += escape_regexp_string(part.value);
      } else {
        r += "(?:" + escape_regexp_string(part.value) + ")";
        r += modifier_string(part.modifier);
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string value = part.value;
    // Wildcards are stored with an empty value and are rebuilt from the options here.
    if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
    else if (part.type == PartType::full_wildcard) value = kFullWildcard;
    const std::string_view modifier = modifier_string(part.modifier);
    if (part.prefix.empty() && part.suffix.empty()) {
      // With no prefix or suffix, "+" on a segment wildcard gives "((?:[^\/]+?)+)", so the
      // repeated text is captured as a whole.
      if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
        r += "(" + value + ")";
        r += modifier;
      } else {
        r += "((?:" + value + ")";
        r += modifier;
        r += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    // With the prefix "/" and the optional modifier this gives "(?:\/([^\/]+?))?", so the prefix
    // is optional along with the value.
    if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
      r += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      r += modifier;
      continue;
    }
    // Later repetitions are each preceded by suffix plus prefix, and all of them are captured as
    // one group; with prefix "/" and "+" the result is "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))",
    // and "*" adds a trailing "?".
    r += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (part.modifier == Modifier::zero_or_more) r += "?";
  }
  r += "$";
  return out;
}

// URL Pattern Standard, "generate a pattern string"
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string r;
  const std::string segment_wildcard = segment_wildcard_regexp(options);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        r += escape_pattern_string(part.value);
      } else {
        r += '{';
        r += escape_pattern_string(part.value);
        r += '}';
        r += modifier_string(part.modifier);
      }
      continue;
    }
    // Numbered names begin with a digit and are not written out as ":name".
    const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    const bool prefix_is_option_prefix = part.prefix.size() == 1 && options.prefix && part.prefix[0] == options.prefix;
    // Braces are needed for a suffix, or for a prefix other than the options prefix, because only
    // that prefix is absorbed before a name without braces.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && !prefix_is_option_prefix);
    // Without braces, a named segment wildcard would swallow following text that starts with a
    // name code point (":id" then "x" reads as ":idx"), or take a following unnamed part as its
    // own regexp or modifier.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard && part.modifier == Modifier::none &&
        next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        if (!next->value.empty()) {
          // Four bytes hold at least one whole UTF-8 code point, which is enough to test the first
          // one.
          const std::u32string first = decode_utf8(next->value.substr(0, 4));
          needs_grouping = is_valid_name_code_point(first[0], false);
        }
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // If the fixed text before this part ends in the options prefix, the parser would take that
    // character as the part's prefix; braces keep it in the fixed text.
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && options.prefix && previous->value.back() == options.prefix) {
      needs_grouping = true;
    }
    if (needs_grouping) r += "{";
    r += escape_pattern_string(part.prefix);
    if (custom_name) {
      r += ':';
      r += part.name;
    }
    // A custom regexp is written back unescaped, inside parentheses.
    if (part.type == PartType::regexp) {
      r += '(';
      r += part.value;
      r += ')';
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      r += '(';
      r += segment_wildcard;
      r += ')';
    } else if (part.type == PartType::full_wildcard) {
      // An unnamed full wildcard is written as "*" unless it directly follows an unbraced,
      // unmodified non-fixed part, where "*" would be read as that part's modifier.
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        r += "*";
      } else {
        r += "(";
        r += kFullWildcard;
        r += ")";
      }
    }
    // A suffix that starts with a name code point is preceded by a backslash, so it is not read as
    // part of the name.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty()) {
      const std::u32string first = decode_utf8(part.suffix.substr(0, 4));
      if (is_valid_name_code_point(first[0], false)) r += "\\";
    }
    r += escape_pattern_string(part.suffix);
    if (needs_grouping) r += "}";
    r += modifier_string(part.modifier);
  }
  return r;
}

}  // namespace qv::url::pattern
