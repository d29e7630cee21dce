// Reading a command's arguments out of its call, with the shell's argument-error texts:
//   "invalid args `<key>` for command `<command>`: <message>"
// Every command set and the program's own command read their arguments here, and nowhere else.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"

namespace qv::shell::bridge {

// ---- the texts

// What a JSON value is, as argument errors name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// "invalid args `<key>` for command `<command>`: <message>"
std::string arg_error(std::string_view command, std::string_view key, std::string_view message);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

// "invalid value: <found>, expected <expected>"
std::string invalid_value(const nlohmann::json& found, std::string_view expected);

// The whole argument error for a value of the wrong type:
// "invalid args `<key>` for command `<command>`: invalid type: <found>, expected <expected>"
std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& found,
                       std::string_view expected);

// The argument error for a required member that is missing.
std::string missing_arg_error(std::string_view command, std::string_view key);

// ---- members of the body; every error is the whole argument error text

// The member `key` of the body, or nullptr when the body is not an object or has no such member.
// A raw-bytes body has no members: the error says so.
std::expected<const nlohmann::json*, std::string> find_arg(const IpcBody& body, std::string_view command,
                                                           std::string_view key);

// The member `key`; a body that is not an object or has no such member is an error.
std::expected<const nlohmann::json*, std::string> arg_value(const IpcBody& body, std::string_view command,
                                                            std::string_view key);

// As arg_value, but a missing member (or one that is null) gives nullptr instead of an error.
std::expected<const nlohmann::json*, std::string> optional_arg_value(const IpcBody& body, std::string_view command,
                                                                     std::string_view key);

// ---- typed readers

std::expected<std::string, std::string> read_string_arg(const IpcBody& body, std::string_view command,
                                                        std::string_view key);
// Absent or null gives nullopt.
std::expected<std::optional<std::string>, std::string> read_optional_string_arg(const IpcBody& body,
                                                                                std::string_view command,
                                                                                std::string_view key);
std::expected<bool, std::string> read_bool_arg(const IpcBody& body, std::string_view command, std::string_view key);
// Any JSON number.
std::expected<double, std::string> read_f64_arg(const IpcBody& body, std::string_view command, std::string_view key);
// A whole number from 0 to 4294967295.
std::expected<std::uint32_t, std::string> read_u32_arg(const IpcBody& body, std::string_view command,
                                                       std::string_view key);
std::expected<std::vector<std::string>, std::string> read_string_list_arg(const IpcBody& body, std::string_view command,
                                                                          std::string_view key);
// Bytes as the page sends them: a JSON array of numbers 0..255 (a Uint8Array in the argument
// encoder's form).
std::expected<std::vector<std::uint8_t>, std::string> read_bytes_arg(const IpcBody& body, std::string_view command,
                                                                     std::string_view key);
// The same check for a JSON value already in hand; the error is the message part.
std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value);

// A channel as the page's Channel object sends itself: "__CHANNEL__:<callback id>".
std::optional<std::uint32_t> channel_from_json(const nlohmann::json& value);
std::expected<std::uint32_t, std::string> read_channel_arg(const IpcBody& body, std::string_view command,
                                                           std::string_view key);

// The `label` argument of a call, or `fallback` when the call names none (absent or null).
std::expected<std::string, std::string> read_label_arg(const CommandCall& call, std::string fallback);

// The string argument `key` of `command`, or the argument error as a JSON string value: the
// form the program's own command replies with.
std::expected<std::string, nlohmann::json> shell_read_string_arg(const IpcBody& body, std::string_view command,
                                                                 std::string_view key);

}  // namespace qv::shell::bridge
