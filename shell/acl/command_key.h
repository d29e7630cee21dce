// How a call names its command, in the call and in the permission table: an application command
// by its bare name ("apple"), a command of a set as "plugin:<set>|<command>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::acl {

inline constexpr std::string_view kCommandSetPrefix = "plugin:";

// A set command's key split: the set's name is the text after "plugin:" up to the first "|", the
// command's name the text after that "|" up to the next "|" or the end. Without any "|" the whole
// rest is the set's name and the command's name is empty. A key without the prefix names an
// application command: nullopt.
struct SetCommand {
  std::string_view set;
  std::string_view command;
  friend constexpr bool operator==(const SetCommand&, const SetCommand&) = default;
};
constexpr std::optional<SetCommand> split_command_key(std::string_view key) {
  if (!key.starts_with(kCommandSetPrefix)) return std::nullopt;
  std::string_view rest = key.substr(kCommandSetPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return SetCommand{rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return SetCommand{rest.substr(0, bar), command.substr(0, command.find('|'))};
}

// "plugin:<set>|<command>"
inline std::string set_command_key(std::string_view set, std::string_view command) {
  std::string key(kCommandSetPrefix);
  key += set;
  key += '|';
  key += command;
  return key;
}

// The shell's channel set and its one command, which the permission rule never refuses.
inline constexpr std::string_view kChannelSetName = "__SHELL_CHANNEL__";
inline constexpr std::string_view kChannelFetchName = "fetch";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";
static_assert(split_command_key(kChannelFetchCommand) == SetCommand{kChannelSetName, kChannelFetchName});

}  // namespace qv::shell::acl
