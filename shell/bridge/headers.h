// Checks on header names and values shared by both transports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::shell::bridge {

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
