// WHATWG URL Pattern Standard: construction from a
// constructor string or an init dictionary, and matching (test/exec). Regular expressions are
// compiled with PCRE2 in UTF mode.
// A compiled UrlPattern is immutable and may be matched from several threads at once.
#pragma once

#include <array>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.h"

namespace qv::url {

struct PatternError {
  std::string message;  // TypeError text, for diagnostics
};

// URLPatternInit: every member may be absent.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
  std::optional<std::string> base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// The eight components, in the standard's order.
enum class Component { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::size_t kComponentCount = 8;

// URLPatternComponentResult: the input matched and its named groups (absent group = nullopt).
struct ComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;  // in group order
};

// One match input: a URL string (with an optional base URL string) or an init dictionary.
struct PatternInput {
  std::optional<std::string> url;       // set when the input is a string
  std::optional<std::string> base_url;  // only with a string input
  UrlPatternInit init;                  // used when `url` is absent
};

// URLPatternResult.
struct MatchResult {
  PatternInput input;  // the input as given
  std::array<ComponentResult, kComponentCount> components;
};

class UrlPattern {
 public:
  // new URLPattern(input, baseURL, options) with a string input.
  static std::expected<UrlPattern, PatternError> create(std::string_view input,
                                                        std::optional<std::string_view> base_url,
                                                        UrlPatternOptions options = {});
  // new URLPattern(init, options).
  static std::expected<UrlPattern, PatternError> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  // test()/exec(); an error stands for the TypeError the standard throws.
  std::expected<bool, PatternError> test(const PatternInput& input) const;
  std::expected<std::optional<MatchResult>, PatternError> exec(const PatternInput& input) const;

  // Fast path: all eight components of an already parsed URL, as the URL getters serialise them.
  bool test(const Url& url) const;

  // The component pattern strings, as URLPattern's getters return them.
  const std::string& component(Component c) const;
  bool has_regexp_groups() const;

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  struct Compiled;
  explicit UrlPattern(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// The constructor-string parser alone: the components a pattern string gives, before any
// defaults are applied (a component the string does not mention stays absent).
std::expected<UrlPatternInit, PatternError> parse_constructor_string(std::string_view input);

}  // namespace qv::url
