#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv::os {

// The folder an XDG base directory variable names (the freedesktop.org XDG Base Directory
// rules): its value when that is an absolute path, else `fallback` (such as ".local/share")
// under the home folder.
// A value that is not an absolute path is ignored, for HOME too; absent when neither gives one.
// The values are given (absent: variable not set), so that callers and tests choose the source.
std::optional<std::filesystem::path> xdg_base_folder(std::optional<std::string_view> value,
                                                     std::optional<std::string_view> home, std::string_view fallback);

// The home folder: HOME when it is an absolute path.
std::optional<std::filesystem::path> home_folder(std::optional<std::string_view> home);

// The user's local application data folder: $XDG_DATA_HOME, else $HOME/.local/share, by the
// rule above; of this process's environment, or of given values.
std::optional<std::filesystem::path> local_app_data_folder();
std::optional<std::filesystem::path> local_app_data_folder(std::optional<std::string_view> xdg_data_home,
                                                           std::optional<std::string_view> home);

}  // namespace qv::os
