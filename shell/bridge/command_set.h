// Registered command sets ("plugin:<set>|<command>") and the store that keeps them.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/call.h"

namespace qv::shell::bridge {

// One command set. The handler receives the call with its command name reduced to the part after
// "|" and returns true when it took the call (and so owes exactly one reply), false to decline
// (sending nothing).
struct CommandSet {
  std::string name;
  std::function<bool(CommandCall)> handler;
  std::optional<std::string> page_script;  // injected into every page, in registration order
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
  std::vector<std::string> names() const;

 private:
  mutable std::mutex lock_;
  std::vector<CommandSet> sets_;
};

}  // namespace qv::shell::bridge
