// Media types (MIME types) as the WHATWG MIME Sniffing Standard parses and serialises them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::text {

struct MediaType {
  std::string type;     // lower case
  std::string subtype;  // lower case
  // Parameters in first-seen order; names lower case, values as written (quotes removed).
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype" with every parameter, quoting values that are not tokens.
  std::string serialize() const;
  // Equal type, subtype and parameters.
  friend bool operator==(const MediaType&, const MediaType&) = default;
};

// "parse a MIME type"; nullopt is failure.
std::optional<MediaType> parse_media_type(std::string_view input);

// HTTP token code points (RFC 9110 tchar).
bool is_http_token_char(unsigned char c) noexcept;
bool is_http_token(std::string_view s) noexcept;

}  // namespace qv::text
