// What the command sets share: a command's outcome, its reply, and the handler that sends it.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"

namespace qv::shell::commands {

// A command's outcome: the reply, or the error message the page's promise is rejected with.
using CommandResult = std::expected<bridge::IpcReply, std::string>;

CommandResult json_result(const nlohmann::json& value);

// Sends the outcome through the call's reply handle (exactly once).
void send_result(bridge::CommandCall& call, CommandResult result);

// Sends a JSON result, or the error message, through the handle (exactly once).
void send_json(bridge::ReplyHandle handle, std::expected<nlohmann::json, std::string> result);

// The handler of a command that answers at once from the set's state: `run(state, call)` gives
// the outcome, which is the call's one reply. `run` is a function or a member function.
template <class State, class Run>
bridge::CommandHandler answer(std::shared_ptr<State> state, Run run) {
  return [state = std::move(state), run = std::move(run)](bridge::CommandCall call) {
    send_result(call, std::invoke(run, *state, std::as_const(call)));
  };
}

}  // namespace qv::shell::commands
