// Glob patterns matched against a whole text (window and web-view labels).
//
// Syntax: "?" matches one character, "*" any run of characters (empty included), "[...]" one
// character of a class of characters and ranges ("[a-z0-9_]"), "[!...]" one character outside
// it; "]" first in a class and "-" first or last in it stand for themselves. Every other
// character stands for itself, case-sensitively. Path separators and a leading dot are nothing
// special: "?" and "*" match "/" and "\" too, and a "/" or "\" in the pattern matches either
// separator. Characters are Unicode code points of UTF-8 text; an invalid byte counts as one
// character that equals only itself.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qv::text {

struct GlobError {
  std::string message;
  std::size_t position = 0;  // byte offset in the pattern
};

class Glob {
 public:
  // Errors: an unclosed "[" class and a range whose end comes before its start.
  static std::expected<Glob, GlobError> compile(std::string_view pattern);

  // Whether the whole of `text` matches. Allocates nothing.
  bool matches(std::string_view text) const;

  std::string_view pattern() const;

  // Copies share the compiled form (immutable, safe to match from several threads).
  Glob(const Glob&) = default;
  Glob(Glob&&) noexcept = default;
  Glob& operator=(const Glob&) = default;
  Glob& operator=(Glob&&) noexcept = default;

 private:
  struct Program;
  explicit Glob(std::shared_ptr<const Program> program);
  std::shared_ptr<const Program> program_;
};

}  // namespace qv::text
