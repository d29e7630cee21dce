// The path command set ("plugin:path|..."): the user's and the application's folders, and path
// text operations.
//
// The folders are this machine's (XDG base and user folders), so the page is told this system's
// separator "/" and delimiter ":", and the text operations follow POSIX rules (as Node's
// path.posix does): every path a page builds from a returned folder names that file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/bridge/command_set.h"

namespace qv::shell::commands {

namespace posix_path {
bool is_absolute(std::string_view path);
// "." and ".." resolved lexically, repeated separators folded, a trailing one kept; "" gives ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/" and normalised; no parts gives ".".
std::string join(std::span<const std::string> parts);
// From the last part back to the first absolute one, after `cwd`; normalised, no trailing "/".
std::string resolve(std::span<const std::string> parts, std::string_view cwd);
std::string dirname(std::string_view path);
// The last part; `ext` is cut off its end unless it is the whole name.
std::string basename(std::string_view path, std::string_view ext = {});
// From the last "." of the last part ("" when there is none, it starts the name, or the name is "..").
std::string extname(std::string_view path);
}  // namespace posix_path

// The page's numbering of the folders.
enum class BaseDirectory : std::uint32_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

// Where the folders come from. `from_process` reads this process's environment; tests build
// their own.
struct PathEnvironment {
  std::function<std::optional<std::string>(std::string_view)> getenv;
  std::filesystem::path executable_dir;  // empty: unknown
  std::filesystem::path temp_dir;
  std::filesystem::path cwd;
  std::string identifier;  // the application identifier, the name of the app* folders

  static PathEnvironment from_process(std::string identifier);
};

// The folder, or the error text "unknown path" when this machine has none.
std::expected<std::filesystem::path, std::string> resolve_directory(BaseDirectory directory,
                                                                    const PathEnvironment& env);

// The set as the bridge registers it: name "path", with the page script that gives the separators.
bridge::CommandSet path_command_set(PathEnvironment env);

}  // namespace qv::shell::commands
