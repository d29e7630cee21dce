// ECMAScript ("v" flag) regular expressions on PCRE2: the pattern grammar of
// https://tc39.es/ecma262/#sec-patterns read, and written again in PCRE2's syntax.
//
// The translation keeps ECMAScript's meaning where PCRE2's differs: "." excludes only the four
// line terminators, "$" is the end of the subject, \s is ECMAScript's white space, an escape that
// ECMAScript rejects in Unicode mode is an error (PCRE2 would accept "\H" or "\a"), a
// backreference to a group that did not take part matches the empty string, and "v"-mode
// classes with nested classes, "&&" and "--" are resolved here into plain code point ranges
// (PCRE2 before 10.45 has no such classes).
#include "platform/url/pattern_regex.h"

// PCRE2 needs the code unit width defined before its header; 8 selects the UTF-8 variants of its
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/url/pattern_parser.h"

namespace qv::url::pattern {

namespace {

using Range = std::pair<char32_t, char32_t>;
using RangeSet = std::vector<Range>;  // sorted, disjoint, non-adjacent after normalise()

// The largest Unicode code point, used as the upper end of complements.
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The deepest nesting of character classes read. Classes are read by recursion, a few hundred
// bytes of stack a level (several kilobytes under AddressSanitizer); real expressions nest a
// handful of levels. Deeper nesting is a syntax error, as a browser's RegExp throws one when
// its own reader runs out of stack.
constexpr std::size_t kMaxClassNesting = 256;

// Sorts the ranges and merges those that overlap or touch, so {'a','c'} and {'d','f'} become
// {'a','f'}.
void normalise(RangeSet& s) {
  std::sort(s.begin(), s.end());
  RangeSet out;
  for (const Range& r : s) {
    if (!out.empty() && r.first <= out.back().second + 1) {
      out.back().second = std::max(out.back().second, r.second);
    } else {
      out.push_back(r);
    }
  }
  s = std::move(out);
}

// Expects a normalised set and emits the gaps; the complement of {'0','9'} is {0,0x2F} and
// {0x3A,0x10FFFF}, and a range ending at 0x10FFFF leaves no tail.
RangeSet complement(const RangeSet& s) {
  RangeSet out;
  char32_t next = 0;
  for (const Range& r : s) {
    if (r.first > next) out.emplace_back(next, r.first - 1);
    next = r.second + 1;
  }
  if (next <= kMaxCodePoint) out.emplace_back(next, kMaxCodePoint);
  return out;
}

// Compares every range of a with every range of b, then normalises the overlaps.
RangeSet intersect(const RangeSet& a, const RangeSet& b) {
  RangeSet out;
  for (const Range& x : a)
    for (const Range& y : b) {
      const char32_t lo = std::max(x.first, y.first), hi = std::min(x.second, y.second);
      if (lo <= hi) out.emplace_back(lo, hi);
    }
  normalise(out);
  return out;
}

// b must be normalised, because complement walks its ranges in order.
RangeSet subtract(const RangeSet& a, const RangeSet& b) { return intersect(a, complement(b)); }

// ECMAScript's WhiteSpace and LineTerminator code points (\s).
const RangeSet kSpace = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                         {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
const RangeSet kDigit = {{'0', '9'}};
const RangeSet kWord = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};

// Every code point is written in PCRE2's \x{HEX} form, so no literal needs escaping inside or
// outside a class: 0x2D becomes "\x{2D}".
void append_code_point(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

// Emits a set as the members of a PCRE2 class; surrogates cannot appear in UTF mode.
void append_ranges(std::string& out, const RangeSet& set) {
  for (Range r : set) {
    RangeSet pieces;
    // Surrogates are cut out of ranges: {0xD000,0xE100} is emitted as {0xD000,0xD7FF} and
    // {0xE000,0xE100}, and a range made only of surrogates emits nothing.
    if (r.second < 0xD800 || r.first > 0xDFFF) pieces.push_back(r);
    else {
      if (r.first < 0xD800) pieces.emplace_back(r.first, 0xD7FF);
      if (r.second > 0xDFFF) pieces.emplace_back(0xE000, r.second);
    }
    for (const Range& p : pieces) {
      append_code_point(out, p.first);
      if (p.second != p.first) {
        out.push_back('-');
        append_code_point(out, p.second);
      }
    }
  }
}

std::string class_of(const RangeSet& set, bool negated) {
  // An empty set cannot be written as "[]", since PCRE2 reads a leading "]" as a literal; "(?!)"
  // never matches, and the negated empty set matches any code point.
  if (set.empty()) return negated ? "[\\x{0}-\\x{10FFFF}]" : "(?!)";
  std::string out = negated ? "[^" : "[";
  append_ranges(out, set);
  out += "]";
  return out;
}

// hex_value expects a character that is_hex has already accepted.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Only these syntax characters may be identity-escaped, as in "\.".
bool is_syntax_character(char c) { return std::string_view("^$\\.*+?()[]{}|/").find(c) != std::string_view::npos; }

// One class operand: a set of code points, or (only in a plain union) property escapes.
struct ClassItem {
  RangeSet set;
  std::string properties;  // "\p{..}" escapes kept for PCRE2
};

// Reads the source as code points and appends PCRE2 text to out_ as it goes; the first error stops
// the translation.
class Translator {
 public:
  explicit Translator(std::string_view source) : src_(decode_utf8(source)) {}

  // prescan runs first so that backreferences to later groups, as in "\1(a)", can be checked.
  std::expected<std::string, PatternError> run() {
    prescan();
    while (i_ < src_.size() && error_.empty()) atom();
    if (!error_.empty()) return std::unexpected(PatternError{"invalid regular expression: " + error_});
    return std::move(out_);
  }

 private:
  bool at(std::size_t k, char32_t c) const { return k < src_.size() && src_[k] == c; }
  // Later failures are ignored, so the message always names the earliest problem.
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

  // Counts capturing groups and collects group names, for backreference checks.
  void prescan() {
    // Escaped code points and class contents are skipped, because "(" there does not open a group;
    // lookbehinds "(?<=" and "(?<!" are not counted.
    int class_depth = 0;
    for (std::size_t k = 0; k < src_.size(); ++k) {
      const char32_t c = src_[k];
      if (c == '\\') {
        ++k;
        continue;
      }
      if (c == '[') {
        ++class_depth;
        continue;
      }
      if (c == ']' && class_depth > 0) {
        --class_depth;
        continue;
      }
      if (class_depth > 0 || c != '(') continue;
      if (!at(k + 1, '?')) {
        ++group_count_;
        continue;
      }
      if (at(k + 2, '<') && !at(k + 3, '=') && !at(k + 3, '!')) {
        ++group_count_;
        std::u32string name;
        // The name is taken up to ">" without validation; group() checks it when it is translated.
        for (std::size_t j = k + 3; j < src_.size() && src_[j] != '>'; ++j) name.push_back(src_[j]);
        names_.push_back(encode_utf8(name));
      }
    }
  }

  void atom() {
    // i_ moves past c before dispatch, so each handler starts at the code point after it.
    const char32_t c = src_[i_++];
    switch (c) {
      case '\\':
        escape();
        return;
      case '[':
        character_class();
        return;
      case '(':
        group();
        return;
      case '.':
        // ECMAScript's "." excludes only these four line terminators, so it is written as an
        // explicit class.
        out_ += "[^\\n\\r\\x{2028}\\x{2029}]";
        return;
      case '{':
        quantifier();
        return;
      case '}':
      case ']':
        fail("lone quantifier bracket");
        return;
      default:
        // Remaining code points, such as "*", "|", ")" and "$", are copied as UTF-8; "$" relies on
        // PCRE2_DOLLAR_ENDONLY being set at compile time.
        append_utf8(out_, c);
        return;
    }
  }

  void group() {
    // A capturing "(" passes through unchanged; its ")" later arrives as an ordinary atom.
    if (!at(i_, '?')) {
      out_ += "(";
      return;
    }
    // Non-capturing groups and lookaheads are copied together with their marker.
    if (at(i_ + 1, ':') || at(i_ + 1, '=') || at(i_ + 1, '!')) {
      out_ += "(?";
      append_utf8(out_, src_[i_ + 1]);
      i_ += 2;
      return;
    }
    if (at(i_ + 1, '<')) {
      if (at(i_ + 2, '=') || at(i_ + 2, '!')) {
        out_ += "(?<";
        append_utf8(out_, src_[i_ + 2]);
        i_ += 3;
        return;
      }
      std::size_t end = i_ + 2;
      std::u32string name;
      while (end < src_.size() && src_[end] != '>') name.push_back(src_[end++]);
      // The name must be closed by ">" and start with a valid first name code point.
      if (end >= src_.size() || name.empty() || !is_valid_name_code_point(name[0], true)) {
        fail("invalid group name");
        return;
      }
      for (char32_t n : name)
        if (!is_valid_name_code_point(n, false) && n != '$') fail("invalid group name");
      out_ += "(?<" + encode_utf8(name) + ">";
      i_ = end + 1;
      return;
    }
    fail("invalid group");
  }

  void quantifier() {
    // Unicode mode allows "{" only as a quantifier {n}, {n,} or {n,m}.
    std::size_t k = i_;
    std::string text = "{";
    auto digits = [&] {
      std::size_t n = 0;
      while (k < src_.size() && src_[k] >= '0' && src_[k] <= '9') {
        text.push_back(char(src_[k++]));
        ++n;
      }
      return n;
    };
    // "{" must be followed by a digit, so "a{,3}" fails.
    if (digits() == 0) {
      fail("lone quantifier bracket");
      return;
    }
    // The upper bound after "," is optional, as in "{2,}".
    if (at(k, ',')) {
      text.push_back(',');
      ++k;
      digits();
    }
    if (!at(k, '}')) {
      fail("incomplete quantifier");
      return;
    }
    text.push_back('}');
    out_ += text;
    // i_ moves past "}" only once the whole quantifier is valid.
    i_ = k + 1;
  }

  // Reads the character escapes common to both contexts; returns false when `c` is not one.
  bool character_escape(char32_t c, char32_t& value) {
    switch (c) {
      case 'f':
        value = 0x0C;
        return true;
      case 'n':
        value = 0x0A;
        return true;
      case 'r':
        value = 0x0D;
        return true;
      case 't':
        value = 0x09;
        return true;
      case 'v':
        value = 0x0B;
        return true;
      case 'c':
        if (i_ < src_.size() && src_[i_] < 0x80 && std::isalpha(static_cast<unsigned char>(src_[i_]))) {
          // "\cJ" gives 0x4A % 32 = 10, a line feed, and "\cj" gives 0x6A % 32 = 10 as well.
          value = src_[i_++] % 32;
          return true;
        }
        fail("invalid control escape");
        return true;
      case '0':
        // "\0" must not be followed by a digit, since Unicode mode has no octal escapes.
        if (i_ < src_.size() && src_[i_] >= '0' && src_[i_] <= '9') fail("invalid decimal escape");
        value = 0;
        return true;
      case 'x':
        // Exactly two hex digits are required: "\x41" gives 0x41.
        if (i_ + 1 < src_.size() && src_[i_] < 0x80 && src_[i_ + 1] < 0x80 && is_hex(char(src_[i_])) &&
            is_hex(char(src_[i_ + 1]))) {
          value = hex_value(char(src_[i_])) * 16 + hex_value(char(src_[i_ + 1]));
          i_ += 2;
          return true;
        }
        fail("invalid hex escape");
        return true;
      case 'u':
        value = unicode_escape();
        return true;
      default:
        // Only syntax characters may be escaped as themselves; anything else returns false and
        // becomes an "invalid escape" error.
        if (c < 0x80 && is_syntax_character(char(c))) {
          value = c;
          return true;
        }
        return false;
    }
  }

  // Reads exactly four hex digits at k without moving i_.
  char32_t hex4(std::size_t k, bool& ok) const {
    char32_t v = 0;
    for (std::size_t j = k; j < k + 4; ++j) {
      if (j >= src_.size() || src_[j] >= 0x80 || !is_hex(char(src_[j]))) {
        ok = false;
        return 0;
      }
      v = v * 16 + hex_value(char(src_[j]));
    }
    ok = true;
    return v;
  }

  char32_t unicode_escape() {
    if (at(i_, '{')) {
      std::size_t k = i_ + 1;
      char32_t v = 0;
      std::size_t n = 0;
      while (k < src_.size() && src_[k] < 0x80 && is_hex(char(src_[k]))) {
        v = v * 16 + hex_value(char(src_[k++]));
        // Stopping as soon as the value exceeds the limit keeps long digit strings from
        // overflowing v.
        if (v > kMaxCodePoint) break;
        ++n;
      }
      if (n == 0 || v > kMaxCodePoint || !at(k, '}')) {
        fail("invalid Unicode escape");
        return 0;
      }
      i_ = k + 1;
      if (v >= 0xD800 && v <= 0xDFFF) fail("lone surrogates cannot be matched");
      return v;
    }
    bool ok = false;
    char32_t v = hex4(i_, ok);
    if (!ok) {
      fail("invalid Unicode escape");
      return 0;
    }
    i_ += 4;
    if (v >= 0xD800 && v <= 0xDBFF && at(i_, '\\') && at(i_ + 1, 'u')) {
      bool ok2 = false;
      const char32_t low = hex4(i_ + 2, ok2);
      if (ok2 && low >= 0xDC00 && low <= 0xDFFF) {
        i_ += 6;
        return 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    if (v >= 0xD800 && v <= 0xDFFF) fail("lone surrogates cannot be matched");
    return v;
  }

  // Names are limited to ASCII letters, digits, "_" and "=", and are passed to PCRE2 unchanged, so
  // PCRE2's compile step decides which property names are accepted.
  std::string property_escape(char32_t c) {
    if (!at(i_, '{')) {
      fail("invalid property name");
      return {};
    }
    std::size_t k = i_ + 1;
    std::string name;
    while (k < src_.size() && src_[k] != '}') {
      const char32_t n = src_[k++];
      if (n >= 0x80 || !(std::isalnum(static_cast<int>(n)) || n == '_' || n == '=')) {
        fail("invalid property name");
        return {};
      }
      name.push_back(char(n));
    }
    if (k >= src_.size() || name.empty()) {
      fail("invalid property name");
      return {};
    }
    i_ = k + 1;
    return std::string("\\") + char(c) + "{" + name + "}";
  }

  void escape() {
    if (i_ >= src_.size()) {
      fail("\\ at end of pattern");
      return;
    }
    const char32_t c = src_[i_++];
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 'b':
      case 'B':
        out_ += "\\";
        out_.push_back(char(c));
        return;
      // \s and \S are written as ECMAScript's white space set, not PCRE2's own \s.
      case 's':
        out_ += class_of(kSpace, false);
        return;
      case 'S':
        out_ += class_of(kSpace, true);
        return;
      case 'p':
      case 'P':
        out_ += property_escape(c);
        return;
      case 'k': {
        // "\k<name>" must name a group that prescan found anywhere in the pattern.
        if (!at(i_, '<')) {
          fail("invalid named reference");
          return;
        }
        std::size_t k = i_ + 1;
        std::u32string name;
        while (k < src_.size() && src_[k] != '>') name.push_back(src_[k++]);
        const std::string utf8 = encode_utf8(name);
        if (k >= src_.size() || std::find(names_.begin(), names_.end(), utf8) == names_.end()) {
          fail("invalid named reference");
          return;
        }
        out_ += "\\k<" + utf8 + ">";
        i_ = k + 1;
        return;
      }
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      std::size_t n = c - '0';
      while (i_ < src_.size() && src_[i_] >= '0' && src_[i_] <= '9' && n < 100000) n = n * 10 + (src_[i_++] - '0');
      if (n > group_count_) {
        fail("invalid escape");
        return;
      }
      // The braces delimit the group number, so PCRE2 cannot read the reference any other way.
      out_ += "\\g{" + std::to_string(n) + "}";
      return;
    }
    char32_t value = 0;
    if (!character_escape(c, value)) {
      fail("invalid escape");
      return;
    }
    // Any other escape must be a character escape, written out as a single code point.
    append_code_point(out_, value);
  }

  // ---- "v"-mode classes ----

  // One level of class nesting, for as long as that class is being read.
  struct Nesting {
    // The depth rises on construction and falls on every return path through the destructor;
    // callers check error_ right after constructing one.
    explicit Nesting(Translator& t) : translator(t) {
      if (++translator.class_depth_ > kMaxClassNesting) translator.fail("character classes nested too deeply");
    }
    ~Nesting() { --translator.class_depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    Translator& translator;
  };

  void character_class() {
    const Nesting nesting(*this);
    if (!error_.empty()) return;
    bool negated = false;
    if (at(i_, '^')) {
      negated = true;
      ++i_;
    }
    ClassItem item = class_contents();
    if (!error_.empty()) return;
    // Property escapes cannot be turned into ranges here, so such a union is written as a PCRE2
    // class that holds the ranges plus the \p escapes, with "[^" kept for negation.
    if (!item.properties.empty()) {
      out_ += negated ? "[^" : "[";
      append_ranges(out_, item.set);
      out_ += item.properties + "]";
      return;
    }
    // A negated class stays negated in PCRE2, so that case-insensitive matching complements
    // after case folding as ECMAScript does.
    out_ += class_of(item.set, negated);
  }

  // In "v" mode, doubling any of these punctuators inside a class is an error.
  static bool is_double_punctuator_char(char32_t c) {
    return c < 0x80 && std::string_view("&!#$%*+,.:;<=>?@^`~").find(char(c)) != std::string_view::npos;
  }

  // Parses up to and including the closing "]".
  ClassItem class_contents() {
    ClassItem result;
    if (at(i_, ']')) {
      ++i_;
      return result;
    }
    bool is_single = false;
    char32_t single = 0;
    ClassItem first = class_operand(is_single, single);
    if (!error_.empty()) return result;
    if ((at(i_, '&') && at(i_ + 1, '&')) || (at(i_, '-') && at(i_ + 1, '-'))) {
      const char32_t op = src_[i_];
      RangeSet acc = first.set;
      if (!first.properties.empty()) {
        fail("property escapes in set operations are not supported");
        return result;
      }
      // The chain cannot mix operators: in "[a&&b--c]" the loop stops at "--", and the "]" check
      // then fails.
      while (error_.empty() && at(i_, op) && at(i_ + 1, op)) {
        i_ += 2;
        ClassItem next = class_operand(is_single, single);
        if (!next.properties.empty()) fail("property escapes in set operations are not supported");
        // For example "[\w--\d]" leaves {'A','Z'}, {'_','_'} and {'a','z'}.
        acc = op == '&' ? intersect(acc, next.set) : subtract(acc, next.set);
      }
      if (error_.empty() && !at(i_, ']')) fail("invalid set operation in character class");
      ++i_;
      result.set = std::move(acc);
      return result;
    }
    // A union of operands and ranges.
    auto add = [&](ClassItem&& item, bool single_char, char32_t ch) {
      // A single code point followed by one "-" starts a range whose upper end must also be a
      // single code point, not below the lower one: "[a-z]" works, while "[z-a]" and "[a-\d]"
      // fail.
      if (single_char && at(i_, '-') && !at(i_ + 1, '-')) {
        ++i_;
        bool to_single = false;
        char32_t to = 0;
        ClassItem upper = class_operand(to_single, to);
        if (!error_.empty()) return;
        if (!to_single || to < ch) {
          fail("invalid character class range");
          return;
        }
        result.set.emplace_back(ch, to);
        return;
      }
      result.set.insert(result.set.end(), item.set.begin(), item.set.end());
      result.properties += item.properties;
    };
    add(std::move(first), is_single, single);
    while (error_.empty() && !at(i_, ']')) {
      if (i_ >= src_.size()) {
        fail("unterminated character class");
        break;
      }
      // "&&" or "--" after the second operand would mix a union with a set operation, so it is
      // rejected.
      if ((at(i_, '&') && at(i_ + 1, '&')) || (at(i_, '-') && at(i_ + 1, '-'))) {
        fail("invalid set operation in character class");
        break;
      }
      ClassItem item = class_operand(is_single, single);
      if (!error_.empty()) break;
      add(std::move(item), is_single, single);
    }
    ++i_;
    // Sorted, disjoint ranges are what class_of, complement and intersect expect.
    normalise(result.set);
    return result;
  }

  // Reads one operand: a nested class, an escape or a single code point; is_single and single
  // report whether it can be an end of a range.
  ClassItem class_operand(bool& is_single, char32_t& single) {
    ClassItem item;
    is_single = false;
    if (i_ >= src_.size()) {
      fail("unterminated character class");
      return item;
    }
    const char32_t c = src_[i_++];
    if (c == '[') {
      const Nesting nesting(*this);
      if (!error_.empty()) return item;
      bool negated = false;
      if (at(i_, '^')) {
        negated = true;
        ++i_;
      }
      ClassItem inner = class_contents();
      if (!inner.properties.empty()) fail("property escapes in nested classes are not supported");
      // A negated nested class is complemented here, because it is combined with other operands as
      // a plain set.
      item.set = negated ? complement(inner.set) : std::move(inner.set);
      return item;
    }
    if (c == '\\') {
      if (i_ >= src_.size()) {
        fail("\\ at end of pattern");
        return item;
      }
      const char32_t e = src_[i_++];
      switch (e) {
        case 'd':
          item.set = kDigit;
          return item;
        case 'D':
          item.set = complement(kDigit);
          return item;
        case 's':
          item.set = kSpace;
          return item;
        case 'S':
          item.set = complement(kSpace);
          return item;
        case 'w':
          item.set = kWord;
          return item;
        case 'W':
          item.set = complement(kWord);
          return item;
        case 'p':
        case 'P':
          item.properties = property_escape(e);
          return item;
        case 'b':
          // Inside a class, "\b" means backspace.
          single = 0x08;
          break;
        case 'q': {
          // \q{a|b|c}: only single code point alternatives can be expressed here.
          if (!at(i_, '{')) {
            fail("invalid escape");
            return item;
          }
          ++i_;
          std::u32string current;
          while (i_ < src_.size() && src_[i_] != '}') {
            char32_t ch = src_[i_++];
            if (ch == '\\') {
              if (i_ >= src_.size()) break;
              char32_t v = 0;
              if (!character_escape(src_[i_++], v)) fail("invalid escape");
              ch = v;
            } else if (ch == '|') {
              if (current.size() != 1) fail("class strings are not supported");
              else item.set.emplace_back(current[0], current[0]);
              current.clear();
              continue;
            }
            current.push_back(ch);
          }
          if (i_ >= src_.size()) {
            fail("unterminated class string");
            return item;
          }
          ++i_;
          if (current.size() != 1) fail("class strings are not supported");
          else item.set.emplace_back(current[0], current[0]);
          normalise(item.set);
          return item;
        }
        default:
          // These punctuators may be escaped as themselves inside a class: "\-" gives "-".
          if (e < 0x80 && std::string_view("&-!#%,:;<=>@`~").find(char(e)) != std::string_view::npos) {
            single = e;
          } else if (!character_escape(e, single)) {
            fail("invalid escape in character class");
            return item;
          }
      }
    } else {
      // These code points must be escaped inside a "v"-mode class, so "[(]" fails.
      if (c < 0x80 && std::string_view("()[]{}/-|").find(char(c)) != std::string_view::npos) {
        fail("invalid character in character class");
        return item;
      }
      // A doubled reserved punctuator, as in "[a!!]", is rejected.
      if (is_double_punctuator_char(c) && at(i_, c)) {
        fail("invalid set operation in character class");
        return item;
      }
      single = c;
    }
    is_single = true;
    item.set.emplace_back(single, single);
    return item;
  }

  std::u32string src_;
  std::size_t i_ = 0;
  std::string out_;
  std::string error_;
  std::size_t group_count_ = 0;
  std::vector<std::string> names_;
  // Kept by Nesting, which bounds the recursion of class reading.
  std::size_t class_depth_ = 0;
};

// Limits that bound the work of one match: a pattern with catastrophic backtracking gives up
// (and counts as no match) instead of hanging the caller.
constexpr std::uint32_t kMatchLimit = 2'000'000;
constexpr std::uint32_t kDepthLimit = 20'000;
// PCRE2 counts the heap limit in kibibytes, so this allows 64 MiB.
constexpr std::size_t kHeapLimitKiB = 64 * 1024;

}  // namespace

std::expected<std::string, PatternError> translate_ecmascript_regexp(std::string_view source) {
  return Translator(source).run();
}

// pcre2_code_free and pcre2_match_context_free do nothing on null, so a Code whose compile failed
// needs no special case when destroyed.
struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Code() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

Regex::Regex(std::unique_ptr<Code> code) : code_(std::move(code)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::expected<Regex, PatternError> Regex::compile(std::string_view ecmascript, bool ignore_case) {
  auto translated = translate_ecmascript_regexp(ecmascript);
  if (!translated) return std::unexpected(std::move(translated.error()));
  // PCRE2_ANCHORED makes every match start at offset 0, in line with the "^" that generate_regexp
  // puts first.
  std::uint32_t options =
      PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C | PCRE2_ANCHORED;
  if (ignore_case) options |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  auto code = std::make_unique<Code>();
  code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options, &error_code,
                             &error_offset, nullptr);
  if (!code->code) {
    PCRE2_UCHAR message[256];
    // The message is copied into a fixed buffer, which PCRE2 truncates to fit.
    pcre2_get_error_message(error_code, message, sizeof message);
    return std::unexpected(
        PatternError{"invalid regular expression: " + std::string(reinterpret_cast<const char*>(message))});
  }
  pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);  // the interpreter serves if JIT is absent
  // One match context per compiled pattern holds the limits and is reused by every match.
  code->context = pcre2_match_context_create(nullptr);
  if (!code->context) return std::unexpected(PatternError{"out of memory"});
  pcre2_set_match_limit(code->context, kMatchLimit);
  pcre2_set_depth_limit(code->context, kDepthLimit);
  pcre2_set_heap_limit(code->context, kHeapLimitKiB);
  return Regex(std::move(code));
}

// captures is filled only on a match: one entry per capturing group, with nullopt for a group that
// took no part.
bool Regex::match(std::string_view subject, std::vector<std::optional<std::string>>* captures) const {
  // Match data per call: a compiled pattern is shared between threads.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (!data) return false;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                       code_->context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The JIT's small stack ran out on a deep but legitimate match: the interpreter, bounded
    // by the depth and heap limits, decides instead.
    rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, PCRE2_NO_JIT, data,
                     code_->context);
  }
  // Failure codes are negative, so a hit limit counts as no match, just as a real mismatch does.
  const bool matched = rc > 0;
  if (matched && captures) {
    std::uint32_t groups = 0;
    // The count comes from the compiled pattern, so it includes any groups inside custom regexps.
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    captures->clear();
    for (std::uint32_t g = 1; g <= groups; ++g) {
      // Group g's start and end offsets sit at 2g and 2g+1; group 0, the whole match, is skipped.
      const PCRE2_SIZE start = ovector[2 * g], end = ovector[2 * g + 1];
      if (start == PCRE2_UNSET) captures->emplace_back(std::nullopt);
      else captures->emplace_back(std::string(subject.substr(start, end - start)));
    }
  }
  pcre2_match_data_free(data);
  return matched;
}

}  // namespace qv::url::pattern
