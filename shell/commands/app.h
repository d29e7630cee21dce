// The application command set ("plugin:app|..."): the product's identity for the page, and the
// registry of the page's application listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/call.h"
#include "shell/bridge/command_set.h"

namespace qv::shell::commands {

// The shell's own version, reported by "shell_version".
inline constexpr std::string_view kShellVersion = "1.0.0";

// What the set reports, taken from the application context when the set is registered.
struct AppInfo {
  std::string name;        // the product name
  std::string version;     // the product version's text form
  std::string identifier;  // the application identifier
  // How the running program was packaged ("nsis", "msi", "deb", ...); absent when it runs
  // unpackaged, which the page sees as null.
  std::optional<std::string> bundle_type;
};

// The set's state: what it reports, and the page's application listeners.
class AppSet {
 public:
  explicit AppSet(AppInfo info) : info_(std::move(info)) {}

  const AppInfo& info() const { return info_; }

  // Registers the channel for `event`; removes every registration of that channel for it.
  void add_listener(std::string event, std::uint32_t channel);
  void remove_listener(std::string_view event, std::uint32_t channel);
  // The channel identifiers registered for `event`, in registration order.
  std::vector<std::uint32_t> listeners(std::string_view event) const;

 private:
  struct Listener {
    std::string event;
    std::uint32_t channel = 0;
  };

  const AppInfo info_;
  mutable std::mutex lock_;
  std::vector<Listener> listeners_;
};

// The set as the bridge registers it: name "app", no page script.
bridge::CommandSet app_command_set(std::shared_ptr<AppSet> app);

}  // namespace qv::shell::commands
