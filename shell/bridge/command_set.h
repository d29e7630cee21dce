// Registered command sets ("plugin:<set>|<command>") and the store that keeps them.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/call.h"

namespace qv::shell::bridge {

// Runs one command: receives the call with its command name reduced to the part after "|" and
// owes exactly one reply.
using CommandHandler = std::function<void(CommandCall)>;

// One row of a set's table.
struct Command {
  std::string name;
  CommandHandler handler;
};

// One command set: its table names each command once, with its handler.
struct CommandSet {
  std::string name;
  std::vector<Command> commands;
  std::optional<std::string> page_script;  // injected into every page, in registration order

  // Runs the row the call names and answers true; false (sending nothing) when the set has no
  // such command, which declines the call.
  bool handle(CommandCall call) const;
};

// The sets in registration order. Dispatch runs a handler under the store's lock, so a handler
// must never wait for the engine: while it waits the engine's input is handled, and a new call
// arriving then would take the lock again on the same thread. Such work goes to the event loop.
class CommandSetStore {
 public:
  void add(CommandSet set);

  enum class Outcome { taken, declined, no_such_set };
  Outcome dispatch(std::string_view set_name, CommandCall call) const;

  // The page scripts of the sets that have one, in registration order.
  std::vector<std::string> page_scripts() const;
  // The sets' names in registration order, and the commands of one set in table order (none
  // for a set that is not registered).
  std::vector<std::string> names() const;
  std::vector<std::string> command_names(std::string_view set_name) const;

 private:
  mutable std::mutex lock_;
  std::vector<CommandSet> sets_;
};

}  // namespace qv::shell::bridge
