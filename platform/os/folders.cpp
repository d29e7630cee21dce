/*
 * Resolves the local application data folder from XDG_DATA_HOME, falling back to .local/share
 * under HOME, and accepts either value only when it starts with '/'. Only the no-argument overload
 * reads the process environment; the others take the values as given.
 */
#include "platform/os/folders.h"

#include <cstdlib>

namespace qv::os {

namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// A leading '/' is the only test, so an unset, empty or relative value is rejected.
bool absolute(std::optional<std::string_view> value) { return value.has_value() && value->starts_with('/'); }

}  // namespace

std::optional<std::filesystem::path> home_folder(std::optional<std::string_view> home) {
  if (absolute(home)) return std::filesystem::path(*home);
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_base_folder(std::optional<std::string_view> value,
                                                     std::optional<std::string_view> home, std::string_view fallback) {
  if (absolute(value)) return std::filesystem::path(*value);
  // With the value unset and HOME "/home/u", this gives "/home/u/.local/share".
  if (auto folder = home_folder(home)) return *folder / fallback;
  return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_folder(std::optional<std::string_view> xdg_data_home,
                                                           std::optional<std::string_view> home) {
  return xdg_base_folder(xdg_data_home, home, ".local/share");
}

std::optional<std::filesystem::path> local_app_data_folder() {
  return local_app_data_folder(environment("XDG_DATA_HOME"), environment("HOME"));
}

}  // namespace qv::os
