// URL Pattern canonicalisation (URL Pattern Standard #canon): each function gives
// what the URL parser makes of a component value, or an error where the parser fails.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url/url_pattern.h"

namespace qv::url::pattern {

using Canonical = std::expected<std::string, PatternError>;

Canonical canonicalize_protocol(std::string_view value);
Canonical canonicalize_username(std::string_view value);
Canonical canonicalize_password(std::string_view value);
// `protocol` absent (or empty) stands for the standard's special dummy URL.
Canonical canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
Canonical canonicalize_ipv6_hostname(std::string_view value);
Canonical canonicalize_port(std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
Canonical canonicalize_pathname(std::string_view value);
Canonical canonicalize_opaque_pathname(std::string_view value);
Canonical canonicalize_search(std::string_view value);
Canonical canonicalize_hash(std::string_view value);

// The same functions with the encoding-callback signature (no protocol).
Canonical encode_hostname(std::string_view value);
Canonical encode_port(std::string_view value);

}  // namespace qv::url::pattern
