#include "shell/commands/app.h"

#include <charconv>

#include "platform/text/json_literal.h"
#include "shell/bridge/arguments.h"
#include "shell/commands/args.h"

namespace qv::shell::commands {

namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// A channel reference as the page sends it: "__CHANNEL__:<callback id>".
std::expected<std::uint32_t, std::string> read_channel_arg(const bridge::IpcBody& body, std::string_view command,
                                                            std::string_view key) {
  auto value = arg_value(body, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& handler = **value;
  if (handler.is_string()) {
    std::string_view text = handler.get_ref<const std::string&>();
    if (text.starts_with(kChannelPrefix)) {
      text.remove_prefix(kChannelPrefix.size());
      std::uint32_t id = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return id;
    }
  }
  return std::unexpected(
      arg_error(command, key, "invalid value: " + bridge::describe_json_value(handler) + ", expected a channel reference"));
}

}  // namespace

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
    auto event = read_string_arg(call.body, command, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    auto channel = read_channel_arg(call.body, command, "handler");
    if (!channel) return std::unexpected(std::move(channel.error()));
    std::lock_guard lock(lock_);
    listeners_.push_back(Listener{std::move(*event), *channel});
    return "null";
  }
  if (command == "remove_listener") {
    auto event = read_string_arg(call.body, command, "event");
    if (!event) return std::unexpected(std::move(event.error()));
    auto channel = read_u32_arg(call.body, command, "channelId");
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
