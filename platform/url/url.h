// WHATWG URL Standard: the basic URL parser and the URL API's
// accessors.
// No global state; parse() is safe to call from any number of threads at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::url {

// Why a parse failed; `message` is a short English text for diagnostics.
struct ParseError {
  std::string message;
};

class Url {
 public:
  // Serialisations exactly as the URL API's getters return them.
  std::string_view href() const;
  std::string protocol() const;  // scheme followed by ":"
  std::string_view username() const;
  std::string_view password() const;
  std::string host() const;      // hostname, then ":" and the port when there is one
  std::string hostname() const;  // serialised host (IPv6 in brackets), empty when null
  std::string port() const;      // empty when absent (a scheme's default port is never stored)
  std::string pathname() const;
  std::string search() const;  // "?" + query, or empty when the query is null or empty
  std::string hash() const;    // "#" + fragment, or empty when the fragment is null or empty
  std::string origin() const;  // the ASCII serialisation of the origin ("null" for opaque)

  // The URL record's own parts, for code that needs them without the getter decoration.
  std::string_view scheme() const;
  std::optional<std::uint16_t> port_number() const;
  bool has_opaque_path() const;
  bool is_special() const;
  std::optional<std::string_view> query() const;     // without "?"; nullopt when null
  std::optional<std::string_view> fragment() const;  // without "#"; nullopt when null

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;
  // The serialised URL and the offsets of its components (the parser writes both):
  //   scheme ":" ["//" username [":" password] ["@"] host [":" port]] ["/."] path ["?" query] ["#" fragment]
  std::string href_;
  std::uint32_t scheme_end_ = 0;      // index of ':' after the scheme
  std::uint32_t username_end_ = 0;    // the username starts after "//"; ':' here starts the password
  std::uint32_t host_start_ = 0;      // after '@' when there are credentials
  std::uint32_t host_end_ = 0;        // ":" port follows, up to pathname_start_
  std::uint32_t pathname_start_ = 0;  // after "/." when the path needs it
  std::uint32_t search_start_ = 0;    // index of '?', or hash_start_ when the query is null
  std::uint32_t hash_start_ = 0;      // index of '#', or href size when the fragment is null
  std::optional<std::uint16_t> port_;
  std::uint8_t flags_ = 0;  // special scheme, opaque path, non-null host (url_layout.h)
};

// Parses `input` against `base` (the basic URL parser with no state override).
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// Whether `input` parses, without keeping the result.
bool can_parse(std::string_view input, const Url* base = nullptr);

// IDNA "domain to ASCII" as the URL Standard's host parser uses it (beStrict = false).
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

// The scheme's default port ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21), if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace qv::url
