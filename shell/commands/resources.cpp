#include "shell/commands/resources.h"

#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

bridge::CommandSet resources_command_set(std::shared_ptr<ResourceTable> table) {
  return bridge::CommandSet{
      .name = "resources",
      .handler = [table](bridge::CommandCall call) {
        return handle_with(call, [&](const bridge::CommandCall& c) -> std::optional<CommandResult> {
          if (c.command != "close") return std::nullopt;
          auto rid = bridge::read_u32_arg(c.body, c.command, "rid");
          if (!rid) return std::unexpected(std::move(rid.error()));
          if (!table->close(*rid)) return std::unexpected(invalid_rid_message(*rid));
          return json_result(nullptr);
        });
      },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
