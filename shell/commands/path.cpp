/*
 * Serves the page's path commands: each handler reads its arguments from the call body, computes a
 * folder or a path text, and answers with it as JSON or with an error message. Folder lookups go
 * through find_directory, which combines the XDG variables, the user-dirs.dirs file and the fields
 * of one PathEnvironment, and resolve_directory turns an absent folder into "unknown path". The
 * posix_path functions work on text alone; resolve gets the working folder as an argument.
 * path_command_set moves the environment into one shared, read-only copy held by every handler, so
 * values such as cwd stay those captured when the set was built.
 */
#include "shell/commands/path.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/os/folders.h"
#include "shell/bridge/arguments.h"
#include "shell/commands/path_script.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace posix_path {
namespace {

// The parts of a path with "." and empty parts dropped and each ".." taking back the part before
// it; a ".." with nothing to take back is kept when `above_root` allows, else dropped.
std::string normalize_parts(std::string_view path, bool above_root) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    // find gives npos when no '/' remains, and the min turns that into the whole rest, so the last
    // part needs no special case.
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, end);
    // Drops the part and its separator, or just the part when it is the last one; repeated
    // separators leave empty parts, skipped below.
    path.remove_prefix(end < path.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the previous kept part, but never a kept "..", so "../.." stays two levels
      // up. Trace "a/./b/../../..": a and b are kept, ".." drops b, ".." drops a, and the last
      // ".." has nothing before it.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      // That leftover ".." is kept for a relative path, giving "..", and dropped for an absolute
      // one, since nothing lies above "/".
      if (!above_root) continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  std::string out = normalize_parts(path, !absolute);
  // A relative path that cancels out, such as "a/..", becomes "."; an absolute one stays empty
  // here and becomes "/" below.
  if (out.empty() && !absolute) out = ".";
  // The trailing separator survives: "a//b/../c/" gives "a/c/". For "/" out is empty, so the
  // answer is "/" and not "//".
  if (!out.empty() && path.ends_with('/')) out += '/';
  return absolute ? "/" + out : out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    // Empty parts add no separator. An absolute later part does not restart the path: ["a", "/b"]
    // joins to "a//b" and normalises to "a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // With no non-empty parts the joined text is "", which normalize turns into ".".
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  // From the last part back to the first absolute one; the working folder before them all.
  std::string path;
  bool absolute = false;
  // Counts i down from size-1 to 0 and stops right after an absolute part has been prepended.
  // Trace ["/a", "b", "../c"]: "../c", then "b/../c", then "/a/b/../c".
  for (std::size_t i = parts.size(); i-- > 0 && !absolute;) {
    if (parts[i].empty()) continue;
    path = parts[i] + (path.empty() ? "" : "/" + path);
    absolute = is_absolute(parts[i]);
  }
  if (!absolute) {
    // The working folder leads only when no part is absolute; if cwd is relative too, the result
    // stays relative and may keep leading "..".
    path = std::string(cwd) + (path.empty() ? "" : "/" + path);
    absolute = is_absolute(cwd);
  }
  // The leading "/" yields an empty first part, which normalize_parts skips, so "/a/b/../c" gives
  // "a/c" and then "/a/c"; no trailing separator is ever kept.
  std::string out = normalize_parts(path, !absolute);
  if (absolute) return "/" + out;
  // A relative result that cancels out, or an empty cwd with no parts, gives ".".
  return out.empty() ? "." : out;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  // The separator before the last part, trailing separators aside.
  std::size_t end = std::string_view::npos;
  // Trailing separators are passed over until a non-separator is seen; the first separator after
  // that ends the parent.
  bool in_trailing = true;
  // Index 0 is never examined, which keeps i from wrapping below zero and leaves a leading "/" as
  // the root. Trace "/usr/lib/": the '/' at 8 is trailing, "lib" clears the flag, and the '/' at 4
  // gives "/usr".
  for (std::size_t i = path.size() - 1; i >= 1; --i) {
    if (path[i] != '/') {
      in_trailing = false;
    } else if (!in_trailing) {
      end = i;
      break;
    }
  }
  // No separator before the last part, as in "/a", "a" or "/": the parent is the root or ".".
  if (end == std::string_view::npos) return rooted ? "/" : ".";
  // A path starting with two slashes whose last part follows the second, as "//a", keeps both
  // slashes.
  if (rooted && end == 1) return "//";
  // Separators repeated before the last part stay: "a//b" gives "a/".
  return std::string(path.substr(0, end));
}

std::string basename(std::string_view path, std::string_view ext) {
  // An `ext` equal to the whole path empties the result, before trailing separators are looked at.
  if (!ext.empty() && ext == path) return "";
  std::string_view rest = path;
  while (rest.size() > 1 && rest.ends_with('/')) rest.remove_suffix(1);
  // Trailing separators have been cut down to one character, so "/" and "//" both end here with no
  // name.
  if (rest == "/") return "";
  const std::size_t slash = rest.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // The extension is cut only from a longer name: basename("/a/b.txt/", ".txt") gives "b", but a
  // name that is just ".txt" stays ".txt".
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  const std::string base = basename(path);
  // The last dot counts: "b.tar.gz" gives ".gz" and "a." gives ".". For ".." the last dot is at 1,
  // not 0, so that name needs its own test.
  const std::size_t dot = base.rfind('.');
  // None for a name without a dot, one whose last dot is its first character (".bashrc"), and "..".
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

}  // namespace posix_path

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> home(const PathEnvironment& env) { return os::home_folder(env.getenv("HOME")); }

// An XDG base folder: its variable when that is an absolute path, else the fallback under home.
std::optional<fs::path> xdg_base(const PathEnvironment& env, std::string_view variable, std::string_view fallback) {
  return os::xdg_base_folder(env.getenv(variable), env.getenv("HOME"), fallback);
}

// A user folder from user-dirs.dirs (lines NAME="$HOME/Music" or NAME="/abs"). A folder set to
// the home folder itself is switched off, which counts as unknown.
std::optional<fs::path> xdg_user_dir(const PathEnvironment& env, std::string_view name) {
  auto home_dir = home(env);
  auto config = xdg_base(env, "XDG_CONFIG_HOME", ".config");
  // Home is needed for "$HOME" values and the config folder for the file's place; without either
  // the folder is unknown.
  if (!home_dir || !config) return std::nullopt;
  // A missing or unreadable file yields no lines, so the name stays unknown (the desktop aside).
  std::ifstream file(*config / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(file, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The name must be followed directly by `="`, so a name that merely begins another variable's
    // name does not match.
    if (!text.starts_with(name) || text.substr(name.size(), 2) != "=\"") continue;
    text.remove_prefix(name.size() + 2);
    // The value ends at the next quote; a line with no closing quote is skipped.
    std::size_t close = text.find('"');
    if (close == std::string_view::npos) continue;
    text = text.substr(0, close);
    fs::path value;
    if (text.starts_with("$HOME")) {
      std::string_view tail = text.substr(5);
      // "$HOME" must be followed by "/" or by nothing, so "$HOMEX/..." is skipped.
      if (!tail.empty() && tail.front() != '/') continue;
      while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
      if (tail.empty()) {  // the home folder itself: switched off
        // A later switched-off line also clears an earlier value set for the same name.
        found.reset();
        continue;
      }
      // The tail has lost its leading separators, since appending an absolute path with / would
      // replace home rather than extend it.
      value = *home_dir / tail;
    } else if (text.starts_with("/")) {
      value = fs::path(text);
    } else {
      // Values of any other form, such as a relative path, are ignored.
      continue;
    }
    found = value;  // the last line of a name wins, as when the file is read by a shell
  }
  // Only the desktop falls back under home, both when nothing usable is set and when it is
  // switched off.
  if (!found && name == "XDG_DESKTOP_DIR") return *home_dir / "Desktop";
  return found;
}

std::optional<fs::path> find_directory(BaseDirectory directory, const PathEnvironment& env) {
  // Application folders append the identifier to a base; an empty identifier makes them all
  // unknown.
  auto app = [&](std::optional<fs::path> base) -> std::optional<fs::path> {
    if (!base || env.identifier.empty()) return std::nullopt;
    return *base / env.identifier;
  };
  // Resource and Temp come from the environment's fields, where an empty path means unknown.
  auto non_empty = [](const fs::path& p) { return p.empty() ? std::nullopt : std::optional<fs::path>(p); };
  switch (directory) {
    case BaseDirectory::Audio:
      return xdg_user_dir(env, "XDG_MUSIC_DIR");
    case BaseDirectory::Cache:
      return xdg_base(env, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdg_base(env, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdg_base(env, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document:
      return xdg_user_dir(env, "XDG_DOCUMENTS_DIR");
    case BaseDirectory::Download:
      return xdg_user_dir(env, "XDG_DOWNLOAD_DIR");
    case BaseDirectory::Picture:
      return xdg_user_dir(env, "XDG_PICTURES_DIR");
    case BaseDirectory::Public:
      return xdg_user_dir(env, "XDG_PUBLICSHARE_DIR");
    case BaseDirectory::Video:
      return xdg_user_dir(env, "XDG_VIDEOS_DIR");
    case BaseDirectory::Resource:
      return non_empty(env.executable_dir);
    case BaseDirectory::Temp:
      return non_empty(env.temp_dir);
    case BaseDirectory::AppConfig:
      return app(xdg_base(env, "XDG_CONFIG_HOME", ".config"));
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return app(xdg_base(env, "XDG_DATA_HOME", ".local/share"));
    case BaseDirectory::AppCache:
      return app(xdg_base(env, "XDG_CACHE_HOME", ".cache"));
    case BaseDirectory::AppLog: {
      // The log folder is "logs" below the application's data folder, so it is unknown whenever
      // that one is.
      auto data = app(xdg_base(env, "XDG_DATA_HOME", ".local/share"));
      return data ? std::optional<fs::path>(*data / "logs") : std::nullopt;
    }
    case BaseDirectory::Desktop:
      return xdg_user_dir(env, "XDG_DESKTOP_DIR");
    case BaseDirectory::Executable:
      return xdg_base(env, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: {
      // Fonts go under the user's data folder, not under the application's.
      auto data = xdg_base(env, "XDG_DATA_HOME", ".local/share");
      return data ? std::optional<fs::path>(*data / "fonts") : std::nullopt;
    }
    case BaseDirectory::Home:
      return home(env);
    case BaseDirectory::Runtime: {
      // No fallback: without the variable there is no runtime folder.
      return os::xdg_base_folder(env.getenv("XDG_RUNTIME_DIR"), std::nullopt, "");
    }
    case BaseDirectory::Template:
      return xdg_user_dir(env, "XDG_TEMPLATES_DIR");
  }
  // Each of the 23 values has a case, so this is reached only by a number outside them.
  return std::nullopt;
}

// A page-given path below a folder: relative, in either separator, never climbing out of it.
std::expected<fs::path, std::string> below(const fs::path& base, std::string_view relative) {
  std::string text(relative);
  // Backslashes become '/' so the page may use either separator.
  for (char& c : text)
    if (c == '\\') c = '/';
  // A leading separator or a drive form such as "C:" is refused, since either would replace the
  // base when appended.
  if (text.starts_with('/') || (text.size() >= 2 && text[1] == ':'))
    return std::unexpected("the path must be relative to its base folder");
  fs::path joined = base;
  // Any ".." element is refused, even where it would stay inside, as in "a/../b".
  for (const fs::path& part : fs::path(text)) {
    if (part == "..") return std::unexpected("the path must not leave its base folder");
    // Empty elements, as after a trailing separator, and "." add nothing. Trace base "/h/.config"
    // with "app\x.json": "/h/.config/app/x.json".
    if (part.empty() || part == ".") continue;
    joined /= part;
  }
  return joined;
}

CommandResult resolve_directory_command(const PathEnvironment& env, const bridge::CommandCall& call) {
  const std::string& command = call.command;
  auto number = bridge::read_u32_arg(call.body, command, "directory");
  if (!number) return std::unexpected(std::move(number.error()));
  // Accepted numbers are those of BaseDirectory, Audio = 1 to Template = 23, so the cast below
  // always names one of them.
  if (*number < 1 || *number > 23)
    return std::unexpected(bridge::arg_error(
        command, "directory",
        "invalid value: integer `" + std::to_string(*number) + "`, expected a base directory from 1 to 23"));
  auto folder = resolve_directory(static_cast<BaseDirectory>(*number), env);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto relative = bridge::read_optional_string_arg(call.body, command, "path");
  if (!relative) return std::unexpected(std::move(relative.error()));
  // An absent or empty "path" answers the folder itself.
  if (!*relative || (*relative)->empty()) return json_result(folder->string());
  // Otherwise the path must stay below the folder, and below's refusal text becomes the page's
  // error.
  auto joined = below(*folder, **relative);
  if (!joined) return std::unexpected(std::move(joined.error()));
  return json_result(joined->string());
}

CommandResult resolve_external_bin(const PathEnvironment& env, const bridge::CommandCall& call) {
  auto name = bridge::read_string_arg(call.body, call.command, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  // Only a bare name passes: no separator of either kind, no drive colon, no NUL, and not "." or
  // "..", so the result sits directly in the executable's folder.
  if (name->empty() || *name == "." || *name == ".." || name->find_first_of("/\\:") != std::string::npos ||
      name->find('\0') != std::string::npos)
    return std::unexpected("the external binary name must be a plain file name");
  if (env.executable_dir.empty()) return std::unexpected("unknown path");
  // The file's existence is not checked; the answer is only the path it would have.
  return json_result((env.executable_dir / *name).string());
}

// A text operation on the "path" argument.
template <auto op>
CommandResult on_path(const PathEnvironment&, const bridge::CommandCall& call) {
  auto path = bridge::read_string_arg(call.body, call.command, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  // `op` is fixed at compile time, and its string or bool result becomes the JSON answer.
  return json_result(op(*path));
}

// A text operation on the "paths" argument.
template <class Op>
CommandResult on_paths(const bridge::CommandCall& call, Op op) {
  // A missing or malformed "paths" list rejects the call before `op` runs.
  auto paths = bridge::read_string_list_arg(call.body, call.command, "paths");
  if (!paths) return std::unexpected(std::move(paths.error()));
  return json_result(op(*paths));
}

CommandResult join(const PathEnvironment&, const bridge::CommandCall& call) { return on_paths(call, posix_path::join); }

CommandResult resolve(const PathEnvironment& env, const bridge::CommandCall& call) {
  // The working folder is the one stored in the environment, not the process's current one at call
  // time.
  return on_paths(call, [&](const auto& parts) { return posix_path::resolve(parts, env.cwd.string()); });
}

CommandResult basename(const PathEnvironment&, const bridge::CommandCall& call) {
  auto path = bridge::read_string_arg(call.body, call.command, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto ext = bridge::read_optional_string_arg(call.body, call.command, "ext");
  if (!ext) return std::unexpected(std::move(ext.error()));
  // An absent "ext" becomes "", which cuts nothing.
  return json_result(posix_path::basename(*path, ext->value_or("")));
}

}  // namespace

PathEnvironment PathEnvironment::from_process(std::string identifier) {
  PathEnvironment env;
  env.getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    // An unset variable gives nullopt, not an empty string.
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  std::error_code error;
  // Reading the /proc link gives this executable's path on Linux; on failure executable_dir stays
  // empty, which the lookups treat as unknown.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) env.executable_dir = exe.parent_path();
  // Each call sets or clears `error`, so one code serves them all; the failures fall back to
  // "/tmp" and "/".
  env.temp_dir = fs::temp_directory_path(error);
  if (error) env.temp_dir = "/tmp";
  env.cwd = fs::current_path(error);
  if (error) env.cwd = "/";
  env.identifier = std::move(identifier);
  return env;
}

std::expected<std::filesystem::path, std::string> resolve_directory(BaseDirectory directory,
                                                                    const PathEnvironment& env) {
  auto found = find_directory(directory, env);
  // Every absent folder, whatever the reason, gives this same text.
  if (!found) return std::unexpected("unknown path");
  return *found;
}

bridge::CommandSet path_command_set(PathEnvironment env) {
  // One read-only copy for all handlers, each of which keeps it alive as long as it lives.
  auto shared = std::make_shared<const PathEnvironment>(std::move(env));
  return bridge::CommandSet{
      .name = "path",
      .commands =
          {
              {"resolve_directory", answer(shared, resolve_directory_command)},
              {"resolve_external_bin", answer(shared, resolve_external_bin)},
              {"resolve", answer(shared, resolve)},
              {"normalize", answer(shared, on_path<posix_path::normalize>)},
              {"join", answer(shared, join)},
              {"dirname", answer(shared, on_path<posix_path::dirname>)},
              {"extname", answer(shared, on_path<posix_path::extname>)},
              {"basename", answer(shared, basename)},
              {"is_absolute", answer(shared, on_path<posix_path::is_absolute>)},
          },
      .page_script = path_set_script(),
  };
}

}  // namespace qv::shell::commands
