#include "shell/commands/app.h"

#include "platform/text/json_literal.h"
#include "shell/bridge/arguments.h"

namespace qv::shell::commands {

std::expected<std::string, std::string> AppSet::run(const bridge::CommandCall& call, bool& known) {
  const std::string& command = call.command;
  known = true;
  if (command == "version") return text::json_string(info_.version);
  if (command == "name") return text::json_string(info_.name);
  if (command == "identifier") return text::json_string(info_.identifier);
  if (command == "shell_version") return text::json_string(kShellVersion);
  if (command == "bundle_type") return info_.bundle_type ? text::json_string(*info_.bundle_type) : "null";
  if (command == "supports_multiple_windows") return "true";
  if (command == "register_listener") {
    auto event = bridge::read_string_arg(call.body, command, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    auto channel = bridge::read_channel_arg(call.body, command, "handler");
    if (!channel) return std::unexpected(std::move(channel.error()));
    std::lock_guard lock(lock_);
    listeners_.push_back(Listener{std::move(*event), *channel});
    return "null";
  }
  if (command == "remove_listener") {
    auto event = bridge::read_string_arg(call.body, command, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    auto channel = bridge::read_u32_arg(call.body, command, "channelId");
    if (!channel) return std::unexpected(std::move(channel.error()));
    std::lock_guard lock(lock_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.event == *event && l.channel == *channel; });
    return "null";
  }
  known = false;
  return "null";
}

bool AppSet::handle(bridge::CommandCall call) {
  bool known = false;
  auto result = run(call, known);
  if (!known) return false;
  bridge::shell_send_reply(std::move(call.reply), result ? bridge::IpcReply(bridge::JsonText{std::move(*result)})
                                                         : bridge::error_reply(std::move(result.error())));
  return true;
}

std::vector<std::uint32_t> AppSet::listeners(std::string_view event) const {
  std::lock_guard lock(lock_);
  std::vector<std::uint32_t> channels;
  for (const Listener& l : listeners_)
    if (l.event == event) channels.push_back(l.channel);
  return channels;
}

bridge::CommandSet app_command_set(AppInfo info) {
  auto set = std::make_shared<AppSet>(std::move(info));
  return bridge::CommandSet{
      .name = "app",
      .handler = [set](bridge::CommandCall call) { return set->handle(std::move(call)); },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
