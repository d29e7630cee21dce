// Compiling a component (URL Pattern Standard, "compile a component") and matching it.
#include "platform/url/pattern_component.h"

#include <array>
#include <cstring>

#include "platform/text/utf8.h"
#include "platform/url/url_layout.h"

namespace qv::url::pattern {

namespace {

// Lowers only ASCII letters; bytes of multibyte UTF-8 sequences pass through unchanged, so
// comparisons built on it fold ASCII case alone.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// "." in the expression excludes LF, CR, U+2028 and U+2029.
bool has_line_terminator(std::string_view s) {
  // U+2028 and U+2029 are the UTF-8 byte triples E2 80 A8 and E2 80 A9; the `i + 2 < s.size()`
  // test makes sure both following bytes exist before they are read.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n' || c == '\r') return true;
    if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9'))
      return true;
  }
  return false;
}

// Decides whether the case-insensitive fast comparison may answer: any byte at 0x80 or above means
// the text could fold in non-ASCII ways.
bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The capturing groups inside a custom expression: "(?<name>" only, since the tokenizer lets
// no other "(" without "?" through.
std::size_t inner_captures(std::string_view regexp) {
  // Escapes skip the next character, and everything inside "[...]" is ignored, so "\(?<x>" and
  // "[(?<x>]" count nothing. "(?<=" and "(?<!" are lookbehinds, not groups. For "(?<x>a)(?<=b)"
  // the count is 1.
  std::size_t count = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < regexp.size(); ++i) {
    const char c = regexp[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (in_class) {
      in_class = c != ']';
      continue;
    }
    if (c == '[') {
      in_class = true;
      continue;
    }
    if (c == '(' && regexp.substr(i, 3) == "(?<" && i + 3 < regexp.size() && regexp[i + 3] != '=' &&
        regexp[i + 3] != '!')
      ++count;
  }
  return count;
}

}  // namespace

// URL Pattern Standard, "compile a component"
std::expected<CompiledComponent, PatternError> CompiledComponent::compile(std::string_view input,
                                                                          EncodingCallback encode,
                                                                          const Options& options) {
  // The pattern string and the expression are both produced from the same part list, so names_
  // lines up with the groups in regexp_source_.
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(std::move(parts.error()));
  RegexpAndNames generated = generate_regexp(*parts, options);

  CompiledComponent c;
  c.pattern_string_ = generate_pattern_string(*parts, options);
  c.regexp_source_ = std::move(generated.regexp);
  c.names_ = std::move(generated.names);
  // Each non-fixed part takes one group of its own plus any named groups in its custom expression.
  // For a regexp part "(?<y>b)c" followed by a named segment, capture_index_ becomes {0, 2}.
  std::size_t capture = 0;
  for (const Part& p : *parts) {
    if (p.type == PartType::fixed_text) continue;
    c.empty_is_undefined_.push_back(p.modifier == Modifier::optional && p.prefix.empty() && p.suffix.empty());
    c.capture_index_.push_back(capture);
    capture += 1 + (p.type == PartType::regexp ? inner_captures(p.value) : 0);
  }
  c.ignore_case_ = options.ignore_case;
  for (const Part& p : *parts) c.has_regexp_groups_ = c.has_regexp_groups_ || p.type == PartType::regexp;

  const std::vector<Part>& ps = *parts;
  // A wildcard counts as plain only without modifier or suffix, since the fast kinds compare the
  // prefix literally and take everything after it. For a fixed part "/app" followed by a wildcard
  // with prefix "/", fixed_ becomes "/app/". Any other shape keeps the default regexp kind.
  auto plain_fixed = [](const Part& p) { return p.type == PartType::fixed_text && p.modifier == Modifier::none; };
  auto plain_wildcard = [](const Part& p) {
    return p.type == PartType::full_wildcard && p.modifier == Modifier::none && p.suffix.empty();
  };
  if (ps.empty()) {
    c.kind_ = MatchKind::empty;
  } else if (ps.size() == 1 && plain_fixed(ps[0])) {
    c.kind_ = MatchKind::exact;
    c.fixed_ = ps[0].value;
  } else if (ps.size() == 1 && plain_wildcard(ps[0])) {
    c.kind_ = ps[0].prefix.empty() ? MatchKind::full_wildcard : MatchKind::prefix_wildcard;
    c.fixed_ = ps[0].prefix;
  } else if (ps.size() == 2 && plain_fixed(ps[0]) && plain_wildcard(ps[1])) {
    c.kind_ = MatchKind::prefix_wildcard;
    c.fixed_ = ps[0].value + ps[1].prefix;
  }

  // The fast kinds decide every match on their own unless case folding may reach beyond
  // ASCII; text that is not valid UTF-8 still goes to the compiler, which rejects it.
  if (c.kind_ == MatchKind::regexp || c.ignore_case_ || !text::is_valid_utf8(c.regexp_source_)) {
    auto regex = Regex::compile(c.regexp_source_, options.ignore_case);
    if (!regex) return std::unexpected(std::move(regex.error()));
    c.regex_ = std::move(*regex);
  }
  return c;
}

std::optional<bool> CompiledComponent::fast_match(std::string_view input, std::size_t& rest,
                                                  bool may_hold_line_terminators) const {
  // Reset first so that kinds without a prefix report the whole input as the wildcard text.
  rest = 0;
  auto same_text = [&](std::string_view text) -> std::optional<bool> {
    // substr clamps to the input's length, so a shorter input just compares unequal.
    if (!ignore_case_) return input.substr(0, text.size()) == text;
    // Case-insensitive comparison of ASCII text; other text may fold in Unicode ways.
    if (input.size() < text.size()) return false;
    const std::string_view head = input.substr(0, text.size());
    if (!is_ascii(head)) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (lower(head[i]) != lower(text[i])) return false;
    return true;
  };
  switch (kind_) {
    case MatchKind::empty:
      return input.empty();
    case MatchKind::exact: {
      // With case folding, a length mismatch does not prove a mismatch, because non-ASCII folding
      // can change byte lengths; the expression decides.
      if (input.size() != fixed_.size()) return ignore_case_ ? std::nullopt : std::optional(false);
      return same_text(fixed_);
    }
    case MatchKind::full_wildcard:
      return !may_hold_line_terminators || !has_line_terminator(input);
    case MatchKind::prefix_wildcard: {
      if (input.size() < fixed_.size()) return false;
      const auto head = same_text(fixed_);
      // Passes on both a mismatch and an undecided result unchanged.
      if (!head || !*head) return head;
      rest = fixed_.size();
      // Only the text after the prefix belongs to the wildcard, so only that part is checked for
      // line terminators.
      return !may_hold_line_terminators || !has_line_terminator(input.substr(rest));
    }
    case MatchKind::regexp:
      break;
  }
  return std::nullopt;
}

bool CompiledComponent::matches(std::string_view input) const {
  std::size_t rest = 0;
  // fast_match returns nullopt only for the regexp kind or when ignore_case_ is set, and compile
  // builds regex_ in both cases, so the dereference has an expression behind it.
  if (const auto fast = fast_match(input, rest)) return *fast;
  return regex_->match(input);
}

bool CompiledComponent::matches_url_component(std::string_view input) const {
  std::size_t rest = 0;
  // false skips the line-terminator scan, which such input cannot need.
  if (const auto fast = fast_match(input, rest, false)) return *fast;
  return regex_->match(input);
}

// URL Pattern Standard, "create a component match result"
std::optional<ComponentResult> CompiledComponent::exec(std::string_view input) const {
  ComponentResult result;
  result.input = std::string(input);
  std::size_t rest = 0;
  if (const auto fast = fast_match(input, rest)) {
    if (!*fast) return std::nullopt;
    // A fast kind has at most one group (the wildcard's), and its value is the input after the
    // fixed prefix; empty and exact kinds have no names.
    if (!names_.empty()) result.groups.emplace_back(names_[0], std::string(input.substr(rest)));
    return result;
  }
  std::vector<std::optional<std::string>> captures;
  if (!regex_->match(input, &captures)) return std::nullopt;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::size_t k = capture_index_[i];
    // A capture number beyond what the expression reported is treated as a group that did not take
    // part.
    std::optional<std::string> value = k < captures.size() ? captures[k] : std::nullopt;
    if (value && value->empty() && empty_is_undefined_[i]) value.reset();
    result.groups.emplace_back(names_[i], std::move(value));
  }
  return result;
}

// URL Pattern Standard, "protocol component matches a special scheme"
bool CompiledComponent::matches_special_scheme() const {
  // True as soon as any one special scheme is matched by this component.
  for (std::string_view scheme : detail::kSpecialSchemes)
    if (matches(scheme)) return true;
  return false;
}

}  // namespace qv::url::pattern
