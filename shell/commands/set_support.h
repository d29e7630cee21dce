// What the path, image, resources and menu sets share: a command's outcome, its reply, and the
// reading of the argument kinds they take.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"
#include "shell/commands/args.h"

namespace qv::shell::commands {

// A command's outcome: the reply, or the error message the page's promise is rejected with.
using CommandResult = std::expected<bridge::IpcReply, std::string>;

CommandResult json_result(const nlohmann::json& value);

// Sends the outcome through the call's reply handle (exactly once).
void send_result(bridge::CommandCall& call, CommandResult result);

// Runs `run` for a call: nullopt means the set does not know the command, which declines it.
template <class Run>
bool handle_with(bridge::CommandCall& call, Run&& run) {
  std::optional<CommandResult> result = run(call);
  if (!result) return false;
  send_result(call, std::move(*result));
  return true;
}

// Argument readers in the shell's error wording ("invalid args `<key>` for command ...").
std::expected<bool, std::string> read_bool_arg(const bridge::IpcBody& body, std::string_view command,
                                               std::string_view key);
std::expected<std::optional<std::string>, std::string> read_optional_string_arg(const bridge::IpcBody& body,
                                                                                std::string_view command,
                                                                                std::string_view key);
std::expected<std::vector<std::string>, std::string> read_string_list_arg(const bridge::IpcBody& body,
                                                                          std::string_view command,
                                                                          std::string_view key);
// Bytes as the page sends them: a JSON array of numbers 0..255 (a Uint8Array in the argument
// encoder's form).
std::expected<std::vector<std::uint8_t>, std::string> read_bytes_arg(const bridge::IpcBody& body,
                                                                     std::string_view command, std::string_view key);
// The same check for a JSON value already in hand; the error is the message part.
std::expected<std::vector<std::uint8_t>, std::string> bytes_from_json(const nlohmann::json& value);

// Sends a JSON result, or the error message, through the handle (exactly once).
void send_json(bridge::ReplyHandle handle, std::expected<nlohmann::json, std::string> result);

// The `label` argument of a call, or `fallback` when the call names none (absent or null).
std::expected<std::string, std::string> read_label_arg(const bridge::CommandCall& call, std::string fallback);

}  // namespace qv::shell::commands
