#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv::os {

// The user's local application data folder: $XDG_DATA_HOME, else $HOME/.local/share. A value
// that is not an absolute path is ignored (the XDG base directory rules); absent when
// neither gives one.
std::optional<std::filesystem::path> local_app_data_folder();

// The same rule over given values (absent: variable not set).
std::optional<std::filesystem::path> local_app_data_folder(std::optional<std::string_view> xdg_data_home,
                                                           std::optional<std::string_view> home);

}  // namespace qv::os
