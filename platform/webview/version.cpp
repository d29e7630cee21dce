/*
 * Finds a dotted four-part decimal version in free text and compares versions: find_engine_version
 * tries each digit that begins a number, and read_at parses four dot-joined numbers, rejecting a
 * group that runs on.
 */
#include "platform/webview/version.h"

#include <charconv>

namespace qv::webview {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads "a.b.c.d" at `at`; the group must not continue with another ".digit".
std::optional<EngineVersion> read_at(std::string_view text, std::size_t at) {
  EngineVersion v;
  std::size_t i = at;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, v.parts[part]);
    // An overflowing part gives an error code here, so the whole group is rejected.
    if (ec != std::errc() || end == first) return std::nullopt;
    i += static_cast<std::size_t>(end - first);
  }
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) return std::nullopt;
  return v;
}

}  // namespace

std::optional<EngineVersion> find_engine_version(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i]) || (i > 0 && (is_digit(text[i - 1]) || text[i - 1] == '.'))) continue;
    if (auto v = read_at(text, i)) return v;
  }
  return std::nullopt;
}

// The defaulted ordering compares parts left to right, so 156.0.8078.129 passes for
// 156.0.8000.999.
bool is_compatible(const EngineVersion& found, const EngineVersion& target) { return found >= target; }

}  // namespace qv::webview
