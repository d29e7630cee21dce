// Reading JSON text (RFC 8259) without building a document: for the messages that arrive on
// every call, where only a few members are wanted. Everything passed over is checked as strictly
// as a full parser checks it (structure, escapes, surrogate pairs, UTF-8, finite numbers), so a
// text that scans is one that a full parser accepts; on anything malformed or unusual a reader
// returns false and the caller falls back to its full parser, which decides and reports.
// Header-only, so that every layer reading such messages can use it.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/text/utf8.h"

namespace qv::text::json_scan {

// The deepest nesting of arrays and objects that the program reads from a page: a JSON text
// that goes deeper is refused by the bridge's reader, so that nothing that later walks a value
// (writing, copying, comparing) can run out of stack. JSON.parse and JSON.stringify themselves
// stop at a few thousand levels.
inline constexpr std::size_t kMaxDepth = 512;

// Whether a JSON text escapes a lone surrogate (a \uD800-\uDBFF not followed by a
// \uDC00-\uDFFF escape, or a \uDC00-\uDFFF not preceded by one). RFC 8259's grammar allows
// it and JSON.parse reads it as a lone UTF-16 code unit; UTF-8 cannot hold one.
// `replace_lone_surrogates` writes each as \uFFFD, which is what a UTF-16 to UTF-8 conversion
// (the WHATWG Encoding Standard's) makes of the string JSON.parse gives. The text keeps its
// length, so positions in a reader's error messages stay those of the original.
namespace detail {
// Calls `lone(i)` with the offset of each lone surrogate escape's backslash.
template <class Lone>
bool for_each_lone_surrogate(std::string_view text, Lone&& lone) {
  const auto surrogate_at = [&](std::size_t i) -> int {  // 1 high, 2 low, 0 neither
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return 0;
    std::uint32_t v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return 0;
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v >= 0xD800 && v <= 0xDBFF ? 1 : v >= 0xDC00 && v <= 0xDFFF ? 2 : 0;
  };
  for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    const int kind = surrogate_at(i);
    if (kind == 1 && surrogate_at(i + 6) == 2) {
      i += 12;  // a pair
    } else if (kind != 0) {
      if (!lone(i)) return false;
      i += 6;
    } else {
      i += 2;  // the escape and the character it escapes
    }
  }
  return true;
}
}  // namespace detail

inline bool has_lone_surrogate(std::string_view text) {
  return !detail::for_each_lone_surrogate(text, [](std::size_t) { return false; });
}

inline std::string replace_lone_surrogates(std::string_view text) {
  std::string out(text);
  detail::for_each_lone_surrogate(text, [&](std::size_t i) {
    out.replace(i + 2, 4, "FFFD");
    return true;
  });
  return out;
}

class Scanner {
 public:
  // `max_depth`: the deepest nesting of arrays and objects the text may hold as a whole.
  explicit Scanner(std::string_view text, std::size_t max_depth = kMaxDepth) : s_(text), max_depth_(max_depth) {}

  // The next byte that is not white space, or '\0' at the end.
  char peek() {
    skip_space();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  bool at_end() { return peek() == '\0' && i_ == s_.size(); }

  // Reads a string. `out` gets its decoded text: a view into the input when the string has no
  // escapes, else a view of `buffer`, which holds the decoded text.
  bool string(std::string_view& out, std::string& buffer) {
    std::string_view raw;
    bool escaped = false;
    if (!string_span(raw, escaped)) return false;
    if (!escaped) {
      out = raw;
      return true;
    }
    buffer.clear();
    buffer.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
      const std::size_t run = raw.find('\\', k);
      buffer.append(raw.substr(k, run - k));
      if (run == std::string_view::npos) break;
      k = run + 1;  // at the escape's letter (checked by string_span)
      switch (raw[k]) {
        case 'b':
          buffer.push_back('\b');
          break;
        case 'f':
          buffer.push_back('\f');
          break;
        case 'n':
          buffer.push_back('\n');
          break;
        case 'r':
          buffer.push_back('\r');
          break;
        case 't':
          buffer.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = hex4(raw.substr(k + 1));
          k += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {  // a pair, checked by string_span
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(raw.substr(k + 3)) - 0xDC00);
            k += 6;
          }
          append_utf8(buffer, cp);
          break;
        }
        default:
          buffer.push_back(raw[k]);  // '"', '\\', '/'
      }
    }
    out = buffer;
    return true;
  }

  // Reads an integer written without fraction or exponent that fits in 64 signed bits (18
  // digits at most). On false nothing is consumed.
  bool integer(std::int64_t& out) {
    skip_space();
    const std::size_t start = i_;
    const bool negative = i_ < s_.size() && s_[i_] == '-';
    if (negative) ++i_;
    std::int64_t value = 0;
    const std::size_t digits = i_;
    while (i_ < s_.size() && is_digit(s_[i_]) && i_ - digits < 18) value = value * 10 + (s_[i_++] - '0');
    const std::size_t count = i_ - digits;
    const bool more = i_ < s_.size() && (is_digit(s_[i_]) || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E');
    if (count == 0 || count > 18 || (count > 1 && s_[digits] == '0') || more) {
      i_ = start;
      return false;
    }
    out = negative ? -value : value;
    return true;
  }

  // Passes over one value of any kind; `raw` (when given) gets its text.
  bool skip_value(std::string_view* raw = nullptr) {
    skip_space();
    const std::size_t start = i_;
    std::string open;  // the closers of the containers we are in ("}" or "]"), innermost last
    for (;;) {
      // A value.
      const char c = peek();
      if (c == '{' || c == '[') {
        if (depth_ + open.size() >= max_depth_) return false;
        ++i_;
        if (peek() == (c == '{' ? '}' : ']')) {
          ++i_;
        } else {
          open.push_back(c == '{' ? '}' : ']');
          if (c == '{' && !member_name()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // What follows it: a comma and the next member or element, or the end of containers.
      for (;;) {
        if (open.empty()) {
          if (raw) *raw = s_.substr(start, i_ - start);
          return true;
        }
        const char next = peek();
        if (next == open.back()) {
          ++i_;
          open.pop_back();
          continue;
        }
        if (next != ',') return false;
        ++i_;
        if (open.back() == '}' && !member_name()) return false;
        break;
      }
    }
  }

  // Reads an object: `member(name, *this)` runs for each member and must read or skip its value,
  // returning false to fail the whole read. Names are decoded; a later duplicate comes later.
  template <class Member>
  bool object(Member&& member) {
    if (peek() != '{' || depth_ >= max_depth_) return false;
    ++i_;
    if (peek() == '}') {
      ++i_;
      return true;
    }
    Nested nested(depth_);
    std::string buffer;
    for (;;) {
      std::string_view name;
      if (!string(name, buffer) || peek() != ':') return false;
      ++i_;
      if (!member(name, *this)) return false;
      if (!end_of_item('}')) return false;
      if (s_[i_ - 1] == '}') return true;
    }
  }

  // Reads an array: `element(*this)` runs for each element and must read or skip it.
  template <class Element>
  bool array(Element&& element) {
    if (peek() != '[' || depth_ >= max_depth_) return false;
    ++i_;
    if (peek() == ']') {
      ++i_;
      return true;
    }
    Nested nested(depth_);
    for (;;) {
      if (!element(*this)) return false;
      if (!end_of_item(']')) return false;
      if (s_[i_ - 1] == ']') return true;
    }
  }

 private:
  // Counts one level of nesting for as long as an object or array is being read.
  struct Nested {
    explicit Nested(std::size_t& counter) : depth(++counter) {}
    ~Nested() { --depth; }
    std::size_t& depth;
  };

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The value of four hex digits at the start of `s`, or 0x110000 when they are not.
  static std::uint32_t hex4(std::string_view s) {
    if (s.size() < 4) return 0x110000;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(s[k]);
      if (d < 0) return 0x110000;
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
  }
  // Passes over the ',' or `close` after a member or element.
  bool end_of_item(char close) {
    const char next = peek();
    if (next != ',' && next != close) return false;
    ++i_;
    return true;
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  // Passes over the bytes of a string that need no second look (none of '"', '\\', a control
  // character or a byte above 0x7F), eight at a time while it can.
  void skip_plain() {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101u, highs = 0x8080'8080'8080'8080u;
    while (i_ + 8 <= s_.size()) {
      std::uint64_t w;
      std::memcpy(&w, s_.data() + i_, 8);
      const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
      // A byte's high bit is set in `found` when some byte is a quote, a backslash, below 0x20
      // or above 0x7F (a borrow only ever runs on from a byte that is one of these).
      const std::uint64_t found = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | (w - ones * 0x20) | w;
      if (const std::uint64_t flagged = found & highs) {
        // The lowest flagged byte is a true one (a borrow runs only upwards from it): go there.
        if constexpr (std::endian::native != std::endian::little) break;
        i_ += static_cast<std::size_t>(std::countr_zero(flagged)) / 8;
        return;
      }
      i_ += 8;
    }
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i_;
    }
  }

  // Checks a string and gives its raw content (between the quotes) and whether it has escapes.
  bool string_span(std::string_view& raw, bool& escaped) {
    if (peek() != '"') return false;
    const std::size_t start = ++i_;
    bool ascii = true;
    for (;;) {
      skip_plain();
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        ascii = false;
        ++i_;
        continue;
      }
      escaped = true;
      if (++i_ >= s_.size()) return false;
      const char e = s_[i_++];
      if (e == 'u') {
        const std::uint32_t cp = hex4(s_.substr(i_));
        if (cp > 0xFFFF || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        i_ += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // must be followed by the pair's low half
          if (s_.substr(i_, 2) != "\\u") return false;
          const std::uint32_t low = hex4(s_.substr(i_ + 2));
          if (low < 0xDC00 || low > 0xDFFF) return false;
          i_ += 6;
        }
      } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
        return false;
      }
    }
    raw = s_.substr(start, i_ - start);
    ++i_;
    // Escapes are ASCII and never part of a multi-byte sequence, so the raw text as a whole is
    // well-formed exactly when each run of bytes between escapes is.
    return ascii || text::is_valid_utf8(raw);
  }

  bool member_name() {
    std::string_view raw;
    bool escaped = false;
    if (!string_span(raw, escaped) || peek() != ':') return false;
    ++i_;
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // A string, number, true, false or null.
  bool scalar() {
    const char c = peek();
    if (c == '"') {
      std::string_view raw;
      bool escaped = false;
      return string_span(raw, escaped);
    }
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }

  bool number() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    const std::size_t digits = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    if (i_ == digits || (i_ - digits > 1 && s_[digits] == '0')) return false;
    bool plain = i_ - digits <= 18;
    if (i_ < s_.size() && s_[i_] == '.') {
      const std::size_t fraction = ++i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      if (i_ == fraction) return false;
      plain = false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      const std::size_t exponent = i_;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
      if (i_ == exponent) return false;
      plain = false;
    }
    if (plain) return true;
    // A full parser refuses a number too large for a double (one too small for it is left to
    // the full parser too).
    double value = 0;
    return std::from_chars(s_.data() + start, s_.data() + i_, value).ec == std::errc();
  }

  std::string_view s_;
  std::size_t max_depth_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;  // objects and arrays being read by `object` and `array`
};

}  // namespace qv::text::json_scan
