// Single-dot and double-dot URL path segments, as the URL parser and URL Pattern's pathname
// canonicalisation both read them.
#pragma once

#include <string_view>

namespace qv::url::detail {

// `s` equals `lower` (ASCII lower case) ignoring ASCII case.
constexpr bool ascii_iequals(std::string_view s, std::string_view lower) noexcept {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// URL Standard, "single dot path segment"
constexpr bool is_single_dot_segment(std::string_view s) noexcept {
  return !s.empty() && (s[0] == '.' || s[0] == '%') && (s == "." || ascii_iequals(s, "%2e"));
}

// URL Standard, "double dot path segment"
constexpr bool is_double_dot_segment(std::string_view s) noexcept {
  if (s.size() < 2 || (s[0] != '.' && s[0] != '%')) return false;
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

}  // namespace qv::url::detail
