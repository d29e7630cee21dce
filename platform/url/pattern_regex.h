// The regular expressions of compiled URL Pattern components: ECMAScript syntax (the "v" flag)
// translated to PCRE2 and compiled once. A Regex is immutable; match() may run on many threads.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url_pattern.h"

namespace qv::url::pattern {

// Translates an ECMAScript pattern (as RegExp with the "v" flag reads it) to PCRE2 syntax, or
// fails with the SyntaxError that RegExp would raise. Exposed for tests.
std::expected<std::string, PatternError> translate_ecmascript_regexp(std::string_view source);

class Regex {
 public:
  static std::expected<Regex, PatternError> compile(std::string_view ecmascript, bool ignore_case);

  // Whole-subject match (the expression is anchored). On success `captures`, when given, holds
  // one entry per capturing group (nullopt for a group that did not take part). A match that
  // exceeds the backtracking limits counts as no match.
  bool match(std::string_view subject, std::vector<std::optional<std::string>>* captures = nullptr) const;

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

 private:
  struct Code;
  explicit Regex(std::unique_ptr<Code> code);
  std::unique_ptr<Code> code_;
};

}  // namespace qv::url::pattern
