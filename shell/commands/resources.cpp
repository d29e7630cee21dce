/*
 * Registers one command, close, which reads a rid, removes it from the shared table, and answers
 * null or the invalid-rid message.
 */
#include "shell/commands/resources.h"

#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace {

CommandResult close(ResourceTable& table, const bridge::CommandCall& call) {
  auto rid = bridge::read_u32_arg(call.body, call.command, "rid");
  if (!rid) return std::unexpected(std::move(rid.error()));
  // An unknown or already closed rid rejects the call.
  if (!table.close(*rid)) return std::unexpected(invalid_rid_message(*rid));
  return json_result(nullptr);
}

}  // namespace

bridge::CommandSet resources_command_set(std::shared_ptr<ResourceTable> table) {
  return bridge::CommandSet{
      .name = "resources",
      .commands = {{"close", answer(table, close)}},
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
