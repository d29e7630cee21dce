// Reading a command's arguments from the call body, with the shell's argument-error texts:
//   "invalid args `<key>` for command `<command>`: <message>"
// (found values are named by bridge::describe_json_value)
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/arguments.h"
#include "shell/bridge/call.h"

namespace qv::shell::commands {

using bridge::arg_error;

// "invalid args ...: invalid type: <found>, expected <what>" for the key.
std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& found,
                       std::string_view expected);

// The value of member `key` of the body. Fails (with the whole error text) for a raw-bytes body
// and for a body that is not an object or has no such member.
std::expected<const nlohmann::json*, std::string> arg_value(const bridge::IpcBody& body, std::string_view command,
                                                          std::string_view key);

// As arg_value, but a missing member (or one that is null) gives nullptr instead of an error.
std::expected<const nlohmann::json*, std::string> optional_arg_value(const bridge::IpcBody& body,
                                                                   std::string_view command, std::string_view key);

std::expected<std::string, std::string> read_string_arg(const bridge::IpcBody& body, std::string_view command,
                                                        std::string_view key);

// A whole number from 0 to 4294967295.
std::expected<std::uint32_t, std::string> read_u32_arg(const bridge::IpcBody& body, std::string_view command,
                                                       std::string_view key);

}  // namespace qv::shell::commands
