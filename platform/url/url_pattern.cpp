// URLPattern: construction (URL Pattern Standard #urlpattern-initialize),
// "process a URLPatternInit", and matching (#url-pattern-match).
#include "platform/url/url_pattern.h"

#include "platform/url/pattern_canonicalize.h"
#include "platform/url/pattern_component.h"
#include "platform/url/pattern_parser.h"
#include "platform/url/url_layout.h"

namespace qv::url {

using pattern::CompiledComponent;

// Holds the eight compiled components in kComponents order; create fills them in that order, and
// component(), exec and both test overloads read them by the same index.
struct UrlPattern::Compiled {
  std::array<CompiledComponent, kComponentCount> components;
};

namespace {

using namespace pattern;

// The standard's two ways to process an init. In pattern mode, values stay pattern text and base
// URL parts are escaped. In url mode, each value is canonicalised as URL text.
enum class InitType { pattern, url };

// Wraps a message as the error arm, so a caller can return it whatever the expected's value type
// is.
std::unexpected<PatternError> type_error(std::string message) {
  return std::unexpected(PatternError{std::move(message)});
}

// Maps a Component to its optional member of an init, so loops over kComponents can read and write
// all eight members by position.
std::optional<std::string>* member(UrlPatternInit& init, Component c) {
  switch (c) {
    case Component::protocol:
      return &init.protocol;
    case Component::username:
      return &init.username;
    case Component::password:
      return &init.password;
    case Component::hostname:
      return &init.hostname;
    case Component::port:
      return &init.port;
    case Component::pathname:
      return &init.pathname;
    case Component::search:
      return &init.search;
    case Component::hash:
      return &init.hash;
  }
  return nullptr;
}

// Index i here pairs with components[i] in Compiled and values[i] in UrlParts and InputValues;
// member() and component() rely on this enum order.
constexpr std::array<Component, kComponentCount> kComponents = {
    Component::protocol, Component::username, Component::password, Component::hostname,
    Component::port,     Component::pathname, Component::search,   Component::hash};

// URL Pattern Standard, "process a base url string"
std::string process_base_url_string(std::string_view input, InitType type) {
  // In pattern mode a base URL part is escaped, so its characters match literally rather than as
  // pattern syntax.
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// URL Pattern Standard, "is an absolute pathname"
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  // Only pattern mode also takes "\/" and "{/" as absolute, since an escaped slash or a group
  // opening with one still begins the path with '/'.
  if (type == InitType::url || input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// URL Pattern Standard, "process a urlpatterninit"
// `defaults` holds the starting values (all "" for matching).
std::expected<UrlPatternInit, PatternError> process_init(const UrlPatternInit& init, InitType type,
                                                         const UrlPatternInit& defaults) {
  // For patterns the defaults are an empty init, so members neither given nor inherited stay
  // absent and later become "*". When matching, every default is "".
  UrlPatternInit result = defaults;
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = qv::url::parse(*init.base_url);
    if (!parsed) return type_error("invalid base URL \"" + *init.base_url + "\"");
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    // Username and password come from the base only in url mode; a pattern built on a base leaves
    // them absent, so they become "*".
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username)
      result.username = process_base_url_string(base.username(), type);
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username && !init.password)
      result.password = process_base_url_string(base.password(), type);
    if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(base.hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = base.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = process_base_url_string(base.pathname(), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = process_base_url_string(base.query().value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash)
      result.hash = process_base_url_string(base.fragment().value_or(""), type);
  }

  const bool pattern = type == InitType::pattern;
  // Stores a successful value and returns false for a Canonical that tests false. This turns a
  // canonicalisation failure into the "invalid <component>" error through fail.
  auto set = [&](std::optional<std::string>& slot, Canonical value) -> bool {
    if (!value) return false;
    slot = std::move(*value);
    return true;
  };
  auto fail = [](std::string_view what) { return type_error("invalid " + std::string(what)); };

  if (init.protocol) {
    std::string_view value = *init.protocol;
    // A trailing ':' is dropped, so "https:" and "https" give the same protocol.
    if (!value.empty() && value.back() == ':') value.remove_suffix(1);
    if (!set(result.protocol, pattern ? Canonical(std::string(value)) : canonicalize_protocol(value)))
      return fail("protocol");
  }
  if (init.username &&
      !set(result.username, pattern ? Canonical(*init.username) : canonicalize_username(*init.username)))
    return fail("username");
  if (init.password &&
      !set(result.password, pattern ? Canonical(*init.password) : canonicalize_password(*init.password)))
    return fail("password");
  // Hostname, port and pathname canonicalisation read the protocol already settled above, which is
  // why protocol is processed first; only url mode uses it.
  std::optional<std::string_view> protocol;
  if (result.protocol) protocol = *result.protocol;
  if (init.hostname &&
      !set(result.hostname, pattern ? Canonical(*init.hostname) : canonicalize_hostname(*init.hostname, protocol)))
    return fail("hostname");
  if (init.port && !set(result.port, pattern ? Canonical(*init.port) : canonicalize_port(*init.port, protocol)))
    return fail("port");
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname joins the base path's directory: base "/a/b/c" and pathname "d" give
    // "/a/b/d". It is left as given when the base has an opaque path or its path has no '/'.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    Canonical value = std::move(pathname);
    if (!pattern) {
      // An absent or empty protocol, or a special scheme, gets hierarchical path canonicalisation;
      // any other scheme gets the opaque-path form.
      if (!protocol || protocol->empty() || detail::is_special_scheme(*protocol)) value = canonicalize_pathname(*value);
      else value = canonicalize_opaque_pathname(*value);
    }
    if (!set(result.pathname, std::move(value))) return fail("pathname");
  }
  if (init.search) {
    std::string_view value = *init.search;
    // A leading '?' here, like the '#' of the hash below, is only a separator and is dropped
    // before canonicalising.
    if (!value.empty() && value.front() == '?') value.remove_prefix(1);
    if (!set(result.search, pattern ? Canonical(std::string(value)) : canonicalize_search(value)))
      return fail("search");
  }
  if (init.hash) {
    std::string_view value = *init.hash;
    if (!value.empty() && value.front() == '#') value.remove_prefix(1);
    if (!set(result.hash, pattern ? Canonical(std::string(value)) : canonicalize_hash(value))) return fail("hash");
  }
  return result;
}

// URL Pattern Standard, "hostname pattern is an ipv6 address"
bool hostname_pattern_is_ipv6(std::string_view input) {
  // Pattern text may escape the bracket or open a group before it, so "\[" and "{[" also count.
  // The result picks the hostname encoder in create.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// The eight component values of a parsed URL, as views into its serialisation (no allocation).
struct UrlParts {
  // Views into Url::href(), valid only while that Url lives and is unchanged.
  std::array<std::string_view, kComponentCount> values;
};

// Scheme, userinfo, query and fragment come from the getters. Hostname, port and pathname are
// found by position in href, working from the known lengths of the other parts.
UrlParts split(const Url& url) {
  const std::string_view href = url.href();
  const std::string_view scheme = url.scheme();
  const std::string_view username = url.username();
  const std::string_view password = url.password();
  const auto query = url.query();
  const auto fragment = url.fragment();
  std::string_view hostname, port;
  // Skips "scheme:". The min keeps pos inside href.
  std::size_t pos = std::min(scheme.size() + 1, href.size());
  std::size_t path_start = pos;
  if (href.substr(pos, 2) == "//") {
    pos += 2;
    // Userinfo fills "user[:pass]@": username "u" with password "p" skips four characters, "u:p@".
    if (!username.empty() || !password.empty())
      pos += username.size() + (password.empty() ? 0 : 1 + password.size()) + 1;
    pos = std::min(pos, href.size());
    std::size_t end = pos;  // a host and port hold none of "/?#"
    while (end < href.size() && href[end] != '/' && href[end] != '?' && href[end] != '#') ++end;
    std::string_view host_and_port = href.substr(pos, end - pos);
    // The host is split only when the URL has a port. rfind takes the last colon, so "[::1]:8080"
    // gives port "8080" and leaves the IPv6 colons in the host.
    if (url.port_number()) {
      const std::size_t colon = host_and_port.rfind(':');
      if (colon != std::string_view::npos) {
        port = host_and_port.substr(colon + 1);
        host_and_port = host_and_port.substr(0, colon);
      }
    }
    hostname = host_and_port;
    path_start = end;
  } else if (!url.has_opaque_path() && href.substr(pos, 4) == "/.//") {
    path_start = pos + 2;  // the "/." that keeps a host-less path from reading as a host
  }
  std::size_t path_end = href.size();
  // The path ends before "?query" and "#fragment", each one character longer than its value. For
  // an href ending "/p?q#f", two characters are removed twice, leaving "/p".
  if (fragment) path_end -= fragment->size() + 1;
  if (query) path_end -= query->size() + 1;
  // Clamps so that path_end - path_start cannot wrap below zero.
  path_end = std::max(path_end, path_start);
  UrlParts parts;
  parts.values = {scheme,
                  username,
                  password,
                  hostname,
                  port,
                  href.substr(path_start, path_end - path_start),
                  query.value_or(std::string_view()),
                  fragment.value_or(std::string_view())};
  return parts;
}

}  // namespace

UrlPattern::UrlPattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
// Defaulted here, where Compiled is complete, because std::unique_ptr needs the complete type to
// destroy it.
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

// URL Pattern Standard, "url pattern create"
std::expected<UrlPattern, PatternError> UrlPattern::create(std::string_view input,
                                                           std::optional<std::string_view> base_url,
                                                           UrlPatternOptions options) {
  auto init = parse_constructor_string(input);
  if (!init) return std::unexpected(std::move(init.error()));
  // Without a protocol the string is relative and needs a base to supply one. The base string
  // itself is parsed and checked later, in process_init.
  if (!base_url && !init->protocol) return type_error("a relative pattern needs a base URL");
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

// URL Pattern Standard, "url pattern create"
std::expected<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  // Pattern mode on an empty init keeps the given components as pattern text; components neither
  // given nor inherited stay absent.
  auto processed = process_init(init, InitType::pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(std::move(processed.error()));
  // Absent components become the full wildcard, so they match any value.
  for (Component c : kComponents) {
    auto& slot = *member(*processed, c);
    if (!slot) slot = "*";
  }
  if (detail::is_special_scheme(*processed->protocol)) {
    const auto default_port = qv::url::default_port(*processed->protocol);
    if (default_port && *processed->port == std::to_string(*default_port)) processed->port = "";
  }

  // ignore_case reaches only pathname, search and hash; the first five components compile with
  // fixed options.
  Options case_options = kDefaultOptions;
  case_options.ignore_case = options.ignore_case;
  auto protocol = CompiledComponent::compile(*processed->protocol, canonicalize_protocol, kDefaultOptions);
  if (!protocol) return std::unexpected(std::move(protocol.error()));
  auto username = CompiledComponent::compile(*processed->username, canonicalize_username, kDefaultOptions);
  if (!username) return std::unexpected(std::move(username.error()));
  auto password = CompiledComponent::compile(*processed->password, canonicalize_password, kDefaultOptions);
  if (!password) return std::unexpected(std::move(password.error()));
  auto hostname = CompiledComponent::compile(
      *processed->hostname,
      hostname_pattern_is_ipv6(*processed->hostname) ? canonicalize_ipv6_hostname : encode_hostname, kHostnameOptions);
  if (!hostname) return std::unexpected(std::move(hostname.error()));
  auto port = CompiledComponent::compile(*processed->port, encode_port, kDefaultOptions);
  if (!port) return std::unexpected(std::move(port.error()));
  // Starts as an error so that either branch below can assign its compile result.
  std::expected<CompiledComponent, PatternError> pathname = std::unexpected(PatternError{});
  // The compiled protocol decides the pathname rules. If matches_special_scheme() holds, the
  // pathname gets hierarchical canonicalisation with kPathnameOptions plus ignore_case; otherwise
  // it gets opaque canonicalisation with case_options.
  if (protocol->matches_special_scheme()) {
    Options path_options = kPathnameOptions;
    path_options.ignore_case = options.ignore_case;
    pathname = CompiledComponent::compile(*processed->pathname, canonicalize_pathname, path_options);
  } else {
    pathname = CompiledComponent::compile(*processed->pathname, canonicalize_opaque_pathname, case_options);
  }
  if (!pathname) return std::unexpected(std::move(pathname.error()));
  auto search = CompiledComponent::compile(*processed->search, canonicalize_search, case_options);
  if (!search) return std::unexpected(std::move(search.error()));
  auto hash = CompiledComponent::compile(*processed->hash, canonicalize_hash, case_options);
  if (!hash) return std::unexpected(std::move(hash.error()));

  // Stored in kComponents order, the order exec, test and component() index by.
  auto compiled = std::unique_ptr<Compiled>(
      new Compiled{{std::move(*protocol), std::move(*username), std::move(*password), std::move(*hostname),
                    std::move(*port), std::move(*pathname), std::move(*search), std::move(*hash)}});
  return UrlPattern(std::move(compiled));
}

namespace {

// URL Pattern Standard, "url pattern match"
// The eight component values a match input stands for; nullopt when the input is not a URL
// (the match then fails), an error for the TypeError cases.
using InputValues = std::array<std::string, kComponentCount>;
// A string input is parsed against its optional base and split. A parse failure of either gives
// nullopt, meaning no match, not an error. An init input is processed in url mode; only a base URL
// with it raises the TypeError.
std::expected<std::optional<InputValues>, PatternError> input_values(const PatternInput& input) {
  InputValues values;
  if (input.url) {
    std::optional<Url> base;
    if (input.base_url) {
      auto parsed = qv::url::parse(*input.base_url);
      if (!parsed) return std::nullopt;
      base = std::move(*parsed);
    }
    auto url = qv::url::parse(*input.url, base ? &*base : nullptr);
    if (!url) return std::nullopt;
    const UrlParts parts = split(*url);
    for (std::size_t i = 0; i < kComponentCount; ++i) values[i] = std::string(parts.values[i]);
    return values;
  }
  if (input.base_url) return type_error("a base URL goes with a string input only");
  UrlPatternInit defaults;
  // With every default "", each member holds a value after process_init, which the dereference in
  // the loop below relies on.
  for (Component c : kComponents) *member(defaults, c) = "";
  auto applied = process_init(input.init, InitType::url, defaults);
  // A canonicalisation failure means the input is no URL, so no match rather than an error.
  if (!applied) return std::nullopt;
  for (std::size_t i = 0; i < kComponentCount; ++i) values[i] = std::move(**member(*applied, kComponents[i]));
  return values;
}

}  // namespace

// URL Pattern Standard, "url pattern match"
std::expected<std::optional<MatchResult>, PatternError> UrlPattern::exec(const PatternInput& input) const {
  // The only error comes from input_values. Otherwise the first component whose exec fails ends in
  // an empty result.
  auto values = input_values(input);
  if (!values) return std::unexpected(std::move(values.error()));
  if (!*values) return std::optional<MatchResult>();
  MatchResult result;
  result.input = input;
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    auto component = compiled_->components[i].exec((**values)[i]);
    if (!component) return std::optional<MatchResult>();
    result.components[i] = std::move(*component);
  }
  return std::optional<MatchResult>(std::move(result));
}

// URL Pattern Standard, "dom urlpattern test"
std::expected<bool, PatternError> UrlPattern::test(const PatternInput& input) const {
  // A string input skips input_values' string copies and matches views of the parsed URL through
  // test(const Url&). A base or URL that fails to parse gives false.
  if (input.url) {
    // A URL string: parse it and match its parts in place.
    std::optional<Url> base;
    if (input.base_url) {
      auto parsed = qv::url::parse(*input.base_url);
      if (!parsed) return false;
      base = std::move(*parsed);
    }
    auto url = qv::url::parse(*input.url, base ? &*base : nullptr);
    return url && test(*url);
  }
  // An init input goes through input_values, where the base-with-init TypeError arises.
  auto values = input_values(input);
  if (!values) return std::unexpected(std::move(values.error()));
  if (!*values) return false;
  for (std::size_t i = 0; i < kComponentCount; ++i)
    if (!compiled_->components[i].matches((**values)[i])) return false;
  return true;
}

// Compares each component's view with matches_url_component and stops at the first mismatch.
bool UrlPattern::test(const Url& url) const {
  const UrlParts parts = split(url);
  for (std::size_t i = 0; i < kComponentCount; ++i)
    if (!compiled_->components[i].matches_url_component(parts.values[i])) return false;
  return true;
}

const std::string& UrlPattern::component(Component c) const {
  // The cast is a valid index because Component's enumerators run 0 to 7 in the order the
  // components were stored.
  return compiled_->components[static_cast<std::size_t>(c)].pattern_string();
}

// URL Pattern Standard, "url pattern has regexp groups"
bool UrlPattern::has_regexp_groups() const {
  // True when any of the eight compiled components reports a regexp group.
  for (const auto& c : compiled_->components)
    if (c.has_regexp_groups()) return true;
  return false;
}

}  // namespace qv::url
