// The JSON reader as the bridge uses it for a page's JSON: a value, or the reader's error message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::shell::bridge {

// Reads one JSON text as the page's own JSON.parse would, with two limits of what native code
// can hold: an escaped lone surrogate reads as U+FFFD, and arrays and objects nested deeper than
// json_scan::kMaxDepth are refused. `wrapping_levels` are levels of the text that only wrap a
// call's arguments (a posted message's own object) and do not count: the limit is the same for
// the arguments on every transport.
std::expected<nlohmann::json, std::string> read_json(std::string_view text, std::size_t wrapping_levels = 0);

// The JSON text of a value; invalid UTF-8 in strings comes out as U+FFFD.
std::string write_json(const nlohmann::json& value);

}  // namespace qv::shell::bridge
