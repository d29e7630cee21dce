/*
 * Parses version text of the form MAJOR.MINOR.PATCH[-PRE][+BUILD] into a SemVer and writes it
 * back. parse_semver reads the three numbers with parse_number, then hands any pre-release and
 * build parts to parse_identifiers, all advancing one shared position. Each error message names
 * the failing part and its position through describe. to_string rebuilds the text from the fields.
 */
#include "platform/text/semver.h"

#include <limits>

namespace qv::text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// Names the byte at pos for error messages: printable ASCII goes in quotes, and any other byte is
// written as two upper-case hex digits, so a tab is 0x09.
std::string describe(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return "end of input";
  const auto c = static_cast<unsigned char>(text[pos]);
  std::string out = "character ";
  if (c >= 0x20 && c < 0x7f) {
    out += '\'';
    out += static_cast<char>(c);
    out += '\'';
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "0x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out += " at position " + std::to_string(pos);
  return out;
}

std::unexpected<SemVerError> fail(std::string message) { return std::unexpected(SemVerError{std::move(message)}); }

// One of the three version numbers, starting at `pos`.
std::expected<std::uint64_t, SemVerError> parse_number(std::string_view text, std::size_t& pos, std::string_view what) {
  const std::size_t start = pos;
  if (pos >= text.size() || !is_digit(text[pos])) {
    return fail("expected the " + std::string(what) + " version number, found " + describe(text, pos));
  }
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  while (pos < text.size() && is_digit(text[pos])) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Rejects the digit when value * 10 + digit would exceed kMax. With value 1844674407370955161,
    // digit 5 still fits, since the bound equals value, and gives kMax; digit 6 lowers the bound
    // to 1844674407370955160 and fails.
    if (value > (kMax - digit) / 10) {
      return fail("the " + std::string(what) + " version number at position " + std::to_string(start) + " exceeds " +
                  std::to_string(kMax));
    }
    value = value * 10 + digit;
    ++pos;
  }
  // This runs after all digits are read, so "0" passes, "01" fails, and an overflowing number is
  // reported as overflow first. text[start] is a digit because of the first check.
  if (text[start] == '0' && pos - start > 1) {
    return fail("the " + std::string(what) + " version number at position " + std::to_string(start) +
                " has a leading zero");
  }
  return value;
}

// Dot-separated identifiers from `pos` up to `stop` (or the end); numeric pre-release
// identifiers may not have leading zeros, build identifiers may.
std::expected<std::string, SemVerError> parse_identifiers(std::string_view text, std::size_t& pos, char stop,
                                                          bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  const std::size_t start = pos;
  for (;;) {
    const std::size_t id_start = pos;
    bool numeric = true;
    while (pos < text.size() && is_identifier_char(text[pos])) {
      numeric = numeric && is_digit(text[pos]);
      ++pos;
    }
    // An empty identifier fails, as in "1.0.0-", "1.0.0-a..b" or a trailing dot.
    if (pos == id_start) {
      return fail("empty " + std::string(what) + " identifier at position " + std::to_string(id_start) + " (found " +
                  describe(text, pos) + ")");
    }
    if (pre_release && numeric && text[id_start] == '0' && pos - id_start > 1) {
      return fail("numeric pre-release identifier at position " + std::to_string(id_start) + " has a leading zero");
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      continue;
    }
    // The pre-release stops at '+' and leaves it for parse_semver. Build metadata passes '\0', so
    // it ends only at the end of text or at a NUL byte, which parse_semver then reports as
    // unexpected.
    if (pos == text.size() || text[pos] == stop) break;
    return fail("invalid " + describe(text, pos) + " in " + std::string(what) +
                " (allowed: ASCII letters, digits, '-' and '.')");
  }
  return std::string(text.substr(start, pos - start));
}

}  // namespace

std::expected<SemVer, SemVerError> parse_semver(std::string_view text) {
  if (text.empty()) return fail("empty version text");
  SemVer version;
  std::size_t pos = 0;
  const struct {
    std::uint64_t* field;
    std::string_view name;
  } numbers[] = {{&version.major, "major"}, {&version.minor, "minor"}, {&version.patch, "patch"}};
  // Example: "1.2.3-rc.1+build.5" gives 1, 2, 3, pre-release "rc.1" and build "build.5"; "v1.2.3"
  // fails on the 'v' at position 0.
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_number(text, pos, numbers[i].name);
    if (!number) return std::unexpected(std::move(number.error()));
    *numbers[i].field = *number;
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') {
        return fail("expected '.' after the " + std::string(numbers[i].name) + " version number, found " +
                    describe(text, pos));
      }
      ++pos;
    }
  }
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    auto pre = parse_identifiers(text, pos, '+', true);
    if (!pre) return std::unexpected(std::move(pre.error()));
    version.pre_release = std::move(*pre);
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    auto build = parse_identifiers(text, pos, '\0', false);
    if (!build) return std::unexpected(std::move(build.error()));
    version.build = std::move(*build);
  }
  // Any other byte after the version, such as the space in "1.2.3 ", is reported here.
  if (pos != text.size()) {
    return fail("unexpected " + describe(text, pos) + " after the version");
  }
  return version;
}

std::string to_string(const SemVer& version) {
  std::string out =
      std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.patch);
  // A parsed pre-release or build is never empty, so leaving out empty parts makes
  // parse_semver(to_string(v)) give back a parsed v.
  if (!version.pre_release.empty()) out += '-' + version.pre_release;
  if (!version.build.empty()) out += '+' + version.build;
  return out;
}

}  // namespace qv::text
