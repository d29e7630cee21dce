// Semantic Versioning 2.0.0 (semver.org): parsing and text form.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qv::text {

// A parsed version. `pre_release` and `build` hold their dot-separated identifiers as written
// (without the leading "-" or "+"); empty when the version has none.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct SemVerError {
  std::string message;  // English, names the part that is wrong and the offending position
};

// The whole text must be one version: no blanks, no "v" prefix, no leading zeros in numeric
// identifiers, numbers within 64 bits.
std::expected<SemVer, SemVerError> parse_semver(std::string_view text);

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; parse_semver(to_string(v)) == v.
std::string to_string(const SemVer& version);

}  // namespace qv::text
