/*
 * Turns command outcomes into replies: json_result serialises a value into JSON text, and both
 * senders pass that text, or an error reply, to shell_send_reply.
 */
#include "shell/commands/set_support.h"

#include "shell/bridge/arguments.h"
#include "shell/bridge/json_reader.h"

namespace qv::shell::commands {

CommandResult json_result(const nlohmann::json& value) { return bridge::JsonText{bridge::write_json(value)}; }

void send_result(bridge::CommandCall& call, CommandResult result) {
  bridge::shell_send_reply(std::move(call.reply),
                           result ? std::move(*result) : bridge::error_reply(std::move(result.error())));
}

void send_json(bridge::ReplyHandle handle, std::expected<nlohmann::json, std::string> result) {
  bridge::shell_send_reply(std::move(handle), result ? bridge::IpcReply(bridge::JsonText{bridge::write_json(*result)})
                                                     : bridge::error_reply(std::move(result.error())));
}

}  // namespace qv::shell::commands
