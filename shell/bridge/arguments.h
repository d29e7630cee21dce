// Reading a command's arguments out of its call, with the shell's argument-error texts:
//   "invalid args `<key>` for command `<command>`: <message>"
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

// "invalid args `<key>` for command `<command>`: <message>"
std::string arg_error(std::string_view command, std::string_view key, std::string_view message);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

// The member `key` of the body, or nullptr when the body is not an object or has no such member;
// for a raw-bytes body the whole argument error.
std::expected<const nlohmann::json*, std::string> find_arg(const IpcBody& body, std::string_view command,
                                                         std::string_view key);

// The argument error for a required member that is missing.
std::string missing_arg_error(std::string_view command, std::string_view key);

// The string argument `key` of `command`, or the argument error as a JSON string value.
std::expected<std::string, nlohmann::json> shell_read_string_arg(std::string_view command, std::string_view key,
                                                                 const IpcBody& body);

}  // namespace qv::shell::bridge
