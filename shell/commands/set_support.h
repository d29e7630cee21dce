// What the command sets share: a command's outcome and its reply.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"
#include "shell/bridge/arguments.h"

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

// Sends a JSON result, or the error message, through the handle (exactly once).
void send_json(bridge::ReplyHandle handle, std::expected<nlohmann::json, std::string> result);

}  // namespace qv::shell::commands
