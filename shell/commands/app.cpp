/*
 * Builds the "app" command set over a shared AppSet. Six queries answer from the set's fixed
 * AppInfo, and two commands edit its list of (event, channel) pairs. Arguments are read in order,
 * and the first one that fails ends the command: its error text becomes the reply. The listener
 * list is guarded by the set's mutex, so the commands and listeners() may run on different
 * threads.
 */
#include "shell/commands/app.h"

#include "platform/text/json_literal.h"
#include "shell/bridge/arguments.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace {

CommandResult register_listener(AppSet& app, const bridge::CommandCall& call) {
  auto event = bridge::read_string_arg(call.body, call.command, "event");
  if (!event) return std::unexpected(std::move(event.error()));
  auto channel = bridge::read_channel_arg(call.body, call.command, "handler");
  if (!channel) return std::unexpected(std::move(channel.error()));
  // Nothing checks for duplicates. Registering the same channel twice for an event stores two
  // entries, and listeners() then reports that channel twice.
  app.add_listener(std::move(*event), *channel);
  return json_result(nullptr);
}

CommandResult remove_listener(AppSet& app, const bridge::CommandCall& call) {
  auto event = bridge::read_string_arg(call.body, call.command, "event");
  if (!event) return std::unexpected(std::move(event.error()));
  auto channel = bridge::read_u32_arg(call.body, call.command, "channelId");
  if (!channel) return std::unexpected(std::move(channel.error()));
  // Removing a pair that was never registered does nothing, and the reply is still null.
  app.remove_listener(*event, *channel);
  return json_result(nullptr);
}

}  // namespace

void AppSet::add_listener(std::string event, std::uint32_t channel) {
  std::lock_guard lock(lock_);
  listeners_.push_back(Listener{std::move(event), channel});
}

void AppSet::remove_listener(std::string_view event, std::uint32_t channel) {
  std::lock_guard lock(lock_);
  // Every entry with both this event and this channel is removed, so one call undoes repeated
  // registrations.
  std::erase_if(listeners_, [&](const Listener& l) { return l.event == event && l.channel == channel; });
}

std::vector<std::uint32_t> AppSet::listeners(std::string_view event) const {
  std::lock_guard lock(lock_);
  std::vector<std::uint32_t> channels;
  for (const Listener& l : listeners_)
    if (l.event == event) channels.push_back(l.channel);
  return channels;
}

bridge::CommandSet app_command_set(std::shared_ptr<AppSet> app) {
  // The queries take no arguments and read none; `text` gives the reply's JSON text.
  auto report = [&](std::string (*text)(const AppInfo&)) {
    // Each query becomes a command that ignores its call and wraps the text as ready JSON. A
    // string goes out quoted, and an absent bundle_type goes out as the bare literal null.
    return answer(app, [text](AppSet& set, const bridge::CommandCall&) -> CommandResult {
      return bridge::JsonText{text(set.info())};
    });
  };
  return bridge::CommandSet{
      .name = "app",
      .commands =
          {
              {"version", report([](const AppInfo& i) { return text::json_string(i.version); })},
              {"name", report([](const AppInfo& i) { return text::json_string(i.name); })},
              {"identifier", report([](const AppInfo& i) { return text::json_string(i.identifier); })},
              {"shell_version", report([](const AppInfo&) { return text::json_string(kShellVersion); })},
              {"bundle_type", report([](const AppInfo& i) {
                 return i.bundle_type ? text::json_string(*i.bundle_type) : std::string("null");
               })},
              {"supports_multiple_windows", report([](const AppInfo&) { return std::string("true"); })},
              {"register_listener", answer(app, register_listener)},
              {"remove_listener", answer(app, remove_listener)},
          },
      .page_script = std::nullopt,
  };
}

}  // namespace qv::shell::commands
