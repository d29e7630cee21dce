// One compiled URL Pattern component: its pattern string, group names and regular expression,
// plus a classification that lets the common shapes match without running the expression.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/pattern_parser.h"
#include "platform/url/pattern_regex.h"
#include "platform/url/url_pattern.h"

namespace qv::url::pattern {

// How a component matches. The fast kinds answer exactly as the expression would.
enum class MatchKind {
  empty,            // "": only the empty string
  exact,            // fixed text
  full_wildcard,    // "*" (or a named ".*" group): anything without a line terminator
  prefix_wildcard,  // fixed text, then "*": e.g. the pathname "/*" or "/app/*"
  regexp,           // anything else
};

class CompiledComponent {
 public:
  static std::expected<CompiledComponent, PatternError> compile(std::string_view input, EncodingCallback encode,
                                                                const Options& options);

  bool matches(std::string_view input) const;
  // The same for a component of a serialised URL, which is printable ASCII (the URL parser
  // percent-encodes controls and non-ASCII), so that no line terminator check is needed.
  bool matches_url_component(std::string_view input) const;
  // exec(): the component result, or nullopt when the input does not match.
  std::optional<ComponentResult> exec(std::string_view input) const;

  // "Protocol component matches a special scheme".
  bool matches_special_scheme() const;

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }
  MatchKind kind() const { return kind_; }
  const std::string& regexp_source() const { return regexp_source_; }

 private:
  CompiledComponent() = default;
  // For the fast kinds: whether the input matches, and where the wildcard's text starts.
  // nullopt means the fast path cannot decide and the expression must run.
  std::optional<bool> fast_match(std::string_view input, std::size_t& rest,
                                 bool may_hold_line_terminators = true) const;

  std::string pattern_string_;
  std::string regexp_source_;
  std::vector<std::string> names_;
  // Per group: a bare optional group "(...)?" whose text is empty did not take part, since
  // ECMAScript rejects an empty iteration of a quantified group (PCRE2 reports "").
  std::vector<bool> empty_is_undefined_;
  // Per group: its capture number (a custom expression may hold named groups of its own).
  std::vector<std::size_t> capture_index_;
  bool has_regexp_groups_ = false;
  bool ignore_case_ = false;
  MatchKind kind_ = MatchKind::regexp;
  std::string fixed_;  // exact text, or the text before the wildcard
  // Compiled only when a match can need it: the regexp kind, or case-insensitive text that the
  // fast path may leave undecided. Most components never run an expression.
  std::optional<Regex> regex_;
};

}  // namespace qv::url::pattern
