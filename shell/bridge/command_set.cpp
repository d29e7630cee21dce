/*
 * Keeps command sets in a vector in registration order and routes a call first by set name, then
 * by command name. Every store method holds the same mutex, including while a handler runs inside
 * dispatch.
 */
#include "shell/bridge/command_set.h"

namespace qv::shell::bridge {

bool CommandSet::handle(CommandCall call) const {
  for (const Command& command : commands) {
    if (command.name == call.command) {
      // The call is moved into the handler, which owns the reply from here on; the search stops at
      // the first row with the name.
      command.handler(std::move(call));
      return true;
    }
  }
  return false;
}

void CommandSetStore::add(CommandSet set) {
  std::lock_guard lock(lock_);
  sets_.push_back(std::move(set));
}

CommandSetStore::Outcome CommandSetStore::dispatch(std::string_view set_name, CommandCall call) const {
  std::lock_guard lock(lock_);
  for (const CommandSet& set : sets_)
    if (set.name == set_name) return set.handle(std::move(call)) ? Outcome::taken : Outcome::declined;
  return Outcome::no_such_set;
}

std::vector<std::string> CommandSetStore::page_scripts() const {
  std::lock_guard lock(lock_);
  std::vector<std::string> scripts;
  for (const CommandSet& set : sets_)
    if (set.page_script) scripts.push_back(*set.page_script);
  return scripts;
}

std::vector<std::string> CommandSetStore::names() const {
  std::lock_guard lock(lock_);
  std::vector<std::string> names;
  for (const CommandSet& set : sets_) names.push_back(set.name);
  return names;
}

std::vector<std::string> CommandSetStore::command_names(std::string_view set_name) const {
  std::lock_guard lock(lock_);
  std::vector<std::string> names;
  for (const CommandSet& set : sets_)
    if (set.name == set_name)
      for (const Command& command : set.commands) names.push_back(command.name);
  return names;
}

}  // namespace qv::shell::bridge
