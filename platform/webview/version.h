#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string_view>

namespace qv::webview {

// An engine version as major.minor.build.patch.
struct EngineVersion {
  std::array<unsigned long, 4> parts{};
  friend auto operator<=>(const EngineVersion&, const EngineVersion&) = default;
};

// Reads the first "a.b.c.d" group of decimal numbers in a text such as the output of
// `chromium --version` ("Chromium 156.0.8078.129 built on ..."); nothing when there is none.
std::optional<EngineVersion> find_engine_version(std::string_view text);

// Whether an engine of version `found` serves a program built for `target` (same or newer).
bool is_compatible(const EngineVersion& found, const EngineVersion& target);

}  // namespace qv::webview
