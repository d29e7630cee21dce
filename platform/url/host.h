// WHATWG URL Standard: the host parser and serialiser (domains, IPv4, IPv6, opaque hosts).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::url::detail {

// Parses `input` as a host and appends its serialisation to `out` (IPv6 in brackets).
// `is_opaque` is true for URLs with a non-special scheme. Returns false on failure, leaving
// `out` in an unspecified state.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

// The host parser's own steps for a special URL's host (percent-decode, domain to ASCII, then
// the IPv4 check), without the shortcut parse_host takes for plain ASCII hosts; the two agree on
// every input, and tests hold them side by side.
bool parse_special_host_in_full(std::string_view input, std::string& out);

// The IPv4 parser: the address, or nullopt on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void serialize_ipv4(std::uint32_t address, std::string& out);

// The IPv6 parser (input without brackets): the eight pieces, or nullopt on failure.
using Ipv6Address = std::array<std::uint16_t, 8>;
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
void serialize_ipv6(const Ipv6Address& address, std::string& out);  // without brackets

// Whether `domain` (ASCII) ends in a number, so that it must be parsed as IPv4.
bool ends_in_a_number(std::string_view domain) noexcept;

// Domain to ASCII with beStrict false, including the forbidden-domain-code-point and empty
// checks; `domain` is UTF-8. Appends the result to `out`; false on failure.
bool domain_to_ascii(std::string_view domain, std::string& out);

namespace tables {
inline constexpr std::uint8_t kForbiddenHost = 1, kForbiddenDomain = 2, kNonAscii = 4;
// What each byte of a host is: a forbidden host code point, a forbidden domain code point, or
// part of a non-ASCII code point.
inline constexpr std::array<std::uint8_t, 256> kHostCodePoints = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) t[c] = kForbiddenHost | kForbiddenDomain;
  for (unsigned c = 0; c <= 0x1F; ++c) t[c] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7F] |= kForbiddenDomain;
  for (unsigned c = 0x80; c <= 0xFF; ++c) t[c] = kNonAscii;
  return t;
}();
}  // namespace tables

// URL Standard, "forbidden host code point"
inline bool is_forbidden_host_code_point(unsigned char c) noexcept {
  return (tables::kHostCodePoints[c] & tables::kForbiddenHost) != 0;
}
// URL Standard, "forbidden domain code point"
inline bool is_forbidden_domain_code_point(unsigned char c) noexcept {
  return (tables::kHostCodePoints[c] & tables::kForbiddenDomain) != 0;
}

}  // namespace qv::url::detail
