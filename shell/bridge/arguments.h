// Reading a command's arguments out of its call.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"

namespace qv::shell::bridge {

// What a JSON value is, as argument errors name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// The string argument `key` of `command`, or the argument error as a JSON string value:
// "invalid args `<key>` for command `<command>`: <message>".
std::expected<std::string, nlohmann::json> shell_read_string_arg(std::string_view command, std::string_view key,
                                                                 const IpcBody& body);

}  // namespace qv::shell::bridge
