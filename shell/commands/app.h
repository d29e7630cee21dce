// The application command set ("plugin:app|..."): the product's identity for the page, and the
// registry of the page's application listeners.
#pragma once

#include <cstdint>
#include <expected>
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

class AppSet {
 public:
  explicit AppSet(AppInfo info) : info_(std::move(info)) {}

  // Takes "version", "name", "identifier", "shell_version", "bundle_type",
  // "supports_multiple_windows", "register_listener" and "remove_listener"; declines others.
  bool handle(bridge::CommandCall call);

  // The channel identifiers registered for `event`, in registration order.
  std::vector<std::uint32_t> listeners(std::string_view event) const;

 private:
  std::expected<std::string, std::string> run(const bridge::CommandCall& call, bool& known);

  struct Listener {
    std::string event;
    std::uint32_t channel = 0;
  };

  AppInfo info_;
  mutable std::mutex lock_;
  std::vector<Listener> listeners_;
};

// The set as the bridge registers it: name "app", no page script.
bridge::CommandSet app_command_set(AppInfo info);

}  // namespace qv::shell::commands
