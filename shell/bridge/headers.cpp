/*
 * Implements the header list and the byte-level checks on header text. Names match with ASCII case
 * folding only, and values are checked either as printable ASCII or as RFC 9110 field values.
 */
#include "shell/bridge/headers.h"

#include <algorithm>

#include "platform/text/media_type.h"

namespace qv::shell::bridge {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Adding 32 maps 'A' to 'Z' onto 'a' to 'z'; every other byte, non-ASCII included, must
           // match exactly.
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<std::string_view> HeaderMap::find(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (equal_ignoring_ascii_case(n, name)) return std::string_view(v);
  return std::nullopt;
}

void HeaderMap::set(std::string name, std::string value) {
  // Every entry with the name in any case is removed before appending, so afterwards find returns
  // the new value, now at the end of the list.
  std::erase_if(entries_, [&](const auto& e) { return equal_ignoring_ascii_case(e.first, name); });
  entries_.emplace_back(std::move(name), std::move(value));
}

bool is_visible_ascii(std::string_view value) noexcept {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_valid_header_name(std::string_view name) noexcept { return text::is_http_token(name); }

bool is_valid_header_value(std::string_view value) noexcept {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    // The unsigned cast lets bytes 0x80 and above (obs-text) pass the 0x20 test; as plain char
    // they could be negative and fail.
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
  // Only one leading '+' is dropped: "+" alone becomes empty and is rejected, and "++1" fails at
  // the second '+'.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The 64-bit sum is checked after each digit: "4294967296" fails at its last digit, while
    // leading zeros pass, so "0007" gives 7.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace qv::shell::bridge
