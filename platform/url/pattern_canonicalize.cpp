// Canonicalisation of URL Pattern component values. Each function runs the URL parser's state for
// that component the way a state override does (the URL Standard's basic URL parser):
// tab and newline are dropped, the component's percent-encode set applies, and the host and port
// states stop at the characters that would end them in a URL.
#include "platform/url/pattern_canonicalize.h"

#include <array>
#include <vector>

#include "platform/url/dot_segment.h"
#include "platform/url/host.h"
#include "platform/url/percent_encode.h"
#include "platform/url/url.h"
#include "platform/url/url_layout.h"

namespace qv::url::pattern {

namespace {

using detail::percent_encode_append;

std::unexpected<PatternError> fail(std::string_view what, std::string_view value) {
  return std::unexpected(PatternError{"invalid " + std::string(what) + " \"" + std::string(value) + "\""});
}

std::string strip_tab_and_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

// URL Pattern Standard, "canonicalize a protocol"
Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string stripped = strip_tab_and_newline(value);
  // A plain scheme is what the parser's scheme state accepts; it only lowercases it.
  bool plain = !stripped.empty() && is_alpha(stripped[0]);
  for (char c : stripped) plain = plain && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.');
  if (plain) {
    std::string out;
    for (char c : stripped) out.push_back(to_lower(c));
    return out;
  }
  // Anything else goes through the parser with the standard's dummy rest, as "a:b" yields "a".
  auto url = qv::url::parse(std::string(value) + "://dummy.invalid/");
  if (!url) return fail("protocol", value);
  return std::string(url->scheme());
}

// URL Pattern Standard, "canonicalize a username"
Canonical canonicalize_username(std::string_view value) {
  std::string out;
  percent_encode_append(out, value, detail::kUserinfoSet);
  return out;
}

// URL Pattern Standard, "canonicalize a password"
Canonical canonicalize_password(std::string_view value) { return canonicalize_username(value); }

// URL Pattern Standard, "canonicalize a hostname"
Canonical canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  const bool special = !protocol || protocol->empty() || detail::is_special_scheme(*protocol);
  const std::string input = strip_tab_and_newline(value);
  // The hostname state: a ":" outside brackets fails under this override; "/", "?", "#" (and
  // "\" for special URLs) end the host.
  std::string buffer;
  bool inside_brackets = false;
  for (char c : input) {
    if (c == ':' && !inside_brackets) return fail("hostname", value);
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    buffer.push_back(c);
  }
  if (buffer.empty()) {
    if (special) return fail("hostname", value);
    return std::string();
  }
  std::string out;
  if (!detail::parse_host(buffer, !special, out)) return fail("hostname", value);
  if (protocol && *protocol == "file" && out == "localhost") out.clear();
  return out;
}

// URL Pattern Standard, "canonicalize an ipv6 hostname"
Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return fail("IPv6 hostname", value);
    out.push_back(to_lower(c));
  }
  return out;
}

// URL Pattern Standard, "canonicalize a port"
Canonical canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  const std::string input = strip_tab_and_newline(value);
  // The port state under an override: leading digits make the port, the first other character
  // ends it; no digit at all is a failure.
  std::uint32_t port = 0;
  std::size_t digits = 0;
  for (char c : input) {
    if (!is_digit(c)) break;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return fail("port", value);
    ++digits;
  }
  if (digits == 0) return fail("port", value);
  if (protocol && !protocol->empty()) {
    const auto default_port = qv::url::default_port(*protocol);
    if (default_port && *default_port == port) return std::string();
  }
  return std::to_string(port);
}

// URL Pattern Standard, "canonicalize a pathname"
Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A relative value is parsed behind "/-" so that the path state sees a segment boundary;
  // the two characters are taken off again afterwards.
  const bool leading_slash = value[0] == '/';
  const std::string input = (leading_slash ? "" : "/-") + strip_tab_and_newline(value);
  // The path start and path states of a special URL under an override: "\" separates like "/",
  // "?" and "#" belong to the path, and "." and ".." segments are resolved.
  std::vector<std::string> segments;
  std::string buffer;
  std::size_t i = 0;
  if (i < input.size() && (input[i] == '/' || input[i] == '\\')) ++i;
  for (;; ++i) {
    const bool at_end = i >= input.size();
    const char c = at_end ? '\0' : input[i];
    if (at_end || c == '/' || c == '\\') {
      if (detail::is_double_dot_segment(buffer)) {
        if (!segments.empty()) segments.pop_back();
        if (at_end) segments.emplace_back();
      } else if (detail::is_single_dot_segment(buffer)) {
        if (at_end) segments.emplace_back();
      } else {
        segments.push_back(std::move(buffer));
      }
      buffer.clear();
      if (at_end) break;
      continue;
    }
    percent_encode_append(buffer, static_cast<unsigned char>(c), detail::kPathSet);
  }
  std::string out;
  for (const std::string& s : segments) {
    out.push_back('/');
    out += s;
  }
  if (!leading_slash) out.erase(0, std::min<std::size_t>(2, out.size()));
  return out;
}

// URL Pattern Standard, "canonicalize an opaque pathname"
Canonical canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The opaque path state: "?" and "#" would start the query and fragment, which the path does
  // not keep.
  std::string out;
  for (char c : strip_tab_and_newline(value)) {
    if (c == '?' || c == '#') break;
    percent_encode_append(out, static_cast<unsigned char>(c), detail::kC0ControlSet);
  }
  return out;
}

// URL Pattern Standard, "canonicalize a search"
Canonical canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  std::string out;
  percent_encode_append(out, strip_tab_and_newline(value), detail::kSpecialQuerySet);
  return out;
}

// URL Pattern Standard, "canonicalize a hash"
Canonical canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  std::string out;
  percent_encode_append(out, strip_tab_and_newline(value), detail::kFragmentSet);
  return out;
}

Canonical encode_hostname(std::string_view value) { return canonicalize_hostname(value); }
Canonical encode_port(std::string_view value) { return canonicalize_port(value); }

}  // namespace qv::url::pattern
