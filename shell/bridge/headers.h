// Request and reply headers as both transports hold them, and the checks on their names and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::shell::bridge {

// Request or reply headers in arrival order. Names compare without regard to ASCII case.
class HeaderMap {
 public:
  HeaderMap() = default;
  HeaderMap(std::initializer_list<std::pair<std::string, std::string>> entries) : entries_(entries) {}
  // Takes a list of entries as it stands, in its order.
  explicit HeaderMap(std::vector<std::pair<std::string, std::string>> entries) : entries_(std::move(entries)) {}

  // The first value stored under `name`, if any.
  std::optional<std::string_view> find(std::string_view name) const;
  // Replaces every entry of `name` by one entry, or appends it.
  void set(std::string name, std::string value);
  void append(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

  const std::vector<std::pair<std::string, std::string>>& entries() const& { return entries_; }
  // The entries, taken out of a map that is done with.
  std::vector<std::pair<std::string, std::string>> entries() && { return std::move(entries_); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The request header in which the channel fetch command names the data it fetches.
inline constexpr std::string_view kChannelIdHeader = "Shell-Channel-Id";

// Every byte is printable ASCII (space to tilde) or a tab: what the request parser reads as text.
bool is_visible_ascii(std::string_view value) noexcept;

// RFC 9110 field-name: a token.
bool is_valid_header_name(std::string_view name) noexcept;
// RFC 9110 field-value: visible characters, obs-text, spaces and tabs; never CR, LF or NUL.
bool is_valid_header_value(std::string_view value) noexcept;

// A decimal unsigned 32-bit number: one or more digits with an optional leading "+", nothing
// else, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

}  // namespace qv::shell::bridge
