#include "platform/text/glob.h"

#include <cstdint>
#include <vector>

#include "platform/text/utf8.h"

namespace qv::text {
namespace {

// Code points are below 0x110000; an invalid UTF-8 byte b decodes to 0x110000 + b.
constexpr char32_t kInvalidBase = 0x110000;

// Decodes one character of UTF-8 at `pos` and advances past it. Each byte of an ill-formed
// sequence is a character of its own, so that no two different labels read the same.
char32_t next_char(std::string_view s, std::size_t& pos) {
  const Utf8Char c = decode_utf8_char(s, pos);
  if (!c.valid) return kInvalidBase + static_cast<unsigned char>(s[pos++]);
  pos += c.length;
  return c.code_point;
}

bool is_separator(char32_t c) { return c == U'/' || c == U'\\'; }

}  // namespace

struct Glob::Program {
  enum class Op : std::uint8_t { literal, separator, any, star, klass };
  struct Token {
    Op op;
    bool negated = false;     // klass
    char32_t ch = 0;          // literal
    std::uint32_t first = 0;  // klass: index into ranges
    std::uint32_t count = 0;  // klass: number of ranges
  };
  struct Range {
    char32_t lo, hi;
  };

  std::string source;
  std::vector<Token> tokens;
  std::vector<Range> ranges;
  bool literal_only = true;  // no wildcard, class or separator: plain equality

  bool token_matches(const Token& t, char32_t c) const {
    switch (t.op) {
      case Op::literal:
        return c == t.ch;
      case Op::separator:
        return is_separator(c);
      case Op::any:
        return true;
      case Op::klass: {
        bool in = false;
        for (std::uint32_t i = t.first; i < t.first + t.count && !in; ++i) {
          in = ranges[i].lo <= c && c <= ranges[i].hi;
        }
        return in != t.negated;
      }
      case Op::star:
        break;
    }
    return false;
  }
};

Glob::Glob(std::shared_ptr<const Program> program) : program_(std::move(program)) {}

std::string_view Glob::pattern() const { return program_->source; }

std::expected<Glob, GlobError> Glob::compile(std::string_view pattern) {
  using Op = Program::Op;
  auto program = std::make_shared<Program>();
  program->source = std::string(pattern);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(pattern, pos);
    if (c == U'*') {
      program->literal_only = false;
      if (program->tokens.empty() || program->tokens.back().op != Op::star) {
        program->tokens.push_back({.op = Op::star});
      }
    } else if (c == U'?') {
      program->literal_only = false;
      program->tokens.push_back({.op = Op::any});
    } else if (is_separator(c)) {
      program->literal_only = false;
      program->tokens.push_back({.op = Op::separator});
    } else if (c == U'[') {
      program->literal_only = false;
      Program::Token token{.op = Op::klass};
      token.first = static_cast<std::uint32_t>(program->ranges.size());
      if (pos < pattern.size() && pattern[pos] == '!') {
        token.negated = true;
        ++pos;
      }
      bool closed = false;
      bool first_member = true;
      while (pos < pattern.size()) {
        if (pattern[pos] == ']' && !first_member) {
          ++pos;
          closed = true;
          break;
        }
        first_member = false;
        const std::size_t member_at = pos;
        const char32_t lo = next_char(pattern, pos);
        char32_t hi = lo;
        if (pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']') {
          ++pos;
          hi = next_char(pattern, pos);
          if (hi < lo) {
            return std::unexpected(GlobError{"invalid range in character class at position " +
                                                 std::to_string(member_at) + ": its end comes before its start",
                                             member_at});
          }
        }
        if (lo == hi && is_separator(lo)) {
          program->ranges.push_back({U'/', U'/'});
          program->ranges.push_back({U'\\', U'\\'});
        } else {
          program->ranges.push_back({lo, hi});
        }
      }
      if (!closed) {
        return std::unexpected(GlobError{
            "unclosed character class: '[' at position " + std::to_string(start) + " has no matching ']'", start});
      }
      token.count = static_cast<std::uint32_t>(program->ranges.size()) - token.first;
      program->tokens.push_back(token);
    } else {
      program->tokens.push_back({.op = Op::literal, .ch = c});
    }
  }
  return Glob(std::move(program));
}

bool Glob::matches(std::string_view text) const {
  using Op = Program::Op;
  const Program& p = *program_;
  if (p.literal_only) return text == p.source;

  // Two cursors with one resumption point: after a "*", a failed match retries with the star
  // taking one more character. Every other token takes exactly one character, so this is exact.
  const auto& tokens = p.tokens;
  std::size_t ti = 0, si = 0;
  std::size_t star_ti = tokens.size(), star_si = 0;
  while (si < text.size()) {
    if (ti < tokens.size() && tokens[ti].op == Op::star) {
      star_ti = ti++;
      star_si = si;
      continue;
    }
    std::size_t next = si;
    const char32_t c = next_char(text, next);
    if (ti < tokens.size() && p.token_matches(tokens[ti], c)) {
      ++ti;
      si = next;
      continue;
    }
    if (star_ti == tokens.size()) return false;
    ti = star_ti + 1;
    next_char(text, star_si);  // the star takes one more character
    si = star_si;
  }
  while (ti < tokens.size() && tokens[ti].op == Op::star) ++ti;
  return ti == tokens.size();
}

}  // namespace qv::text
