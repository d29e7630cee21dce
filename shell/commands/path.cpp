#include "shell/commands/path.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "shell/bridge/arguments.h"
#include "shell/commands/path_script.h"
#include "shell/commands/set_support.h"

namespace qv::shell::commands {

namespace winpath {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The root of a path: "C:\", "C:", "\\server\share\", "\" or nothing.
struct Root {
  std::size_t length = 0;  // bytes of the input it takes
  std::string text;        // written with "\"
  bool absolute = false;
};

Root parse_root(std::string_view p) {
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    if (p.size() >= 3 && is_sep(p[2])) return {3, std::string(p.substr(0, 2)) + "\\", true};
    return {2, std::string(p.substr(0, 2)), false};
  }
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]) && (p.size() == 2 || !is_sep(p[2]))) {
    // "\\server\share": both names must be there, else it is only a rooted path.
    std::size_t server_end = 2;
    while (server_end < p.size() && !is_sep(p[server_end])) ++server_end;
    if (server_end > 2 && server_end < p.size()) {
      std::size_t share_end = server_end + 1;
      while (share_end < p.size() && !is_sep(p[share_end])) ++share_end;
      if (share_end > server_end + 1) {
        std::string text = "\\\\" + std::string(p.substr(2, server_end - 2)) + "\\" +
                           std::string(p.substr(server_end + 1, share_end - server_end - 1)) + "\\";
        return {share_end < p.size() ? share_end + 1 : share_end, std::move(text), true};
      }
    }
  }
  if (!p.empty() && is_sep(p[0])) return {1, "\\", true};
  return {};
}

}  // namespace

bool is_absolute(std::string_view path) { return parse_root(path).absolute; }

std::string normalize(std::string_view path) {
  const Root root = parse_root(path);
  std::vector<std::string_view> parts;
  std::string_view rest = path.substr(root.length);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_sep(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!root.absolute) parts.push_back(part);
      continue;  // above an absolute root stays at the root
    }
    parts.push_back(part);
  }
  std::string out = root.text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  if (parts.empty()) {
    if (root.text.empty()) return ".";
    if (!root.absolute) out += '.';  // "C:" stays relative to that drive
    return out;
  }
  if (is_sep(path.back())) out += '\\';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string current(cwd);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    const Root root = parse_root(part);
    if (root.absolute) {
      // A rooted part without a drive keeps the drive of what came before.
      const Root before = parse_root(current);
      current = (root.text == "\\" && before.text.size() >= 2 && before.text[1] == ':')
                    ? before.text.substr(0, 2) + part
                    : part;
    } else {
      current += '\\';
      current += part;
    }
  }
  std::string out = normalize(current);
  // A resolved path never ends with a separator, unless it is a root.
  if (out.size() > parse_root(out).text.size() && out.back() == '\\') out.pop_back();
  return out;
}

std::string dirname(std::string_view path) {
  const Root root = parse_root(path);
  std::string_view rest = path.substr(root.length);
  while (!rest.empty() && is_sep(rest.back())) rest.remove_suffix(1);
  std::string head(path.substr(0, root.length));
  std::size_t last = rest.find_last_of("\\/");
  if (last == std::string_view::npos) return head.empty() ? "." : head;
  std::string_view dir = rest.substr(0, last);
  while (!dir.empty() && is_sep(dir.back())) dir.remove_suffix(1);
  if (dir.empty()) return head.empty() ? std::string(path.substr(0, 1)) : head;
  return head + std::string(dir);
}

std::string basename(std::string_view path, std::string_view ext) {
  std::string_view rest = path.substr(parse_root(path).length);
  while (!rest.empty() && is_sep(rest.back())) rest.remove_suffix(1);
  std::size_t last = rest.find_last_of("\\/");
  std::string_view base = last == std::string_view::npos ? rest : rest.substr(last + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  const std::string base = basename(path);
  if (base == "." || base == "..") return "";
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

}  // namespace winpath

namespace {

namespace fs = std::filesystem;

// An XDG base folder variable: only an absolute path counts; otherwise the fallback under home.
std::optional<fs::path> xdg_base(const PathEnvironment& env, std::string_view variable, std::string_view fallback) {
  if (auto value = env.getenv(variable); value && !value->empty() && (*value)[0] == '/') return fs::path(*value);
  auto home = env.getenv("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / fallback;
}

// A user folder from user-dirs.dirs (lines NAME="$HOME/Music" or NAME="/abs"). A folder set to
// the home folder itself is switched off, which counts as unknown.
std::optional<fs::path> xdg_user_dir(const PathEnvironment& env, std::string_view name) {
  auto home = env.getenv("HOME");
  auto config = xdg_base(env, "XDG_CONFIG_HOME", ".config");
  if (!home || home->empty() || !config) return std::nullopt;
  std::ifstream file(*config / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(file, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with(name) || text.substr(name.size(), 2) != "=\"") continue;
    text.remove_prefix(name.size() + 2);
    std::size_t close = text.find('"');
    if (close == std::string_view::npos) continue;
    text = text.substr(0, close);
    fs::path value;
    if (text.starts_with("$HOME")) {
      std::string_view tail = text.substr(5);
      if (!tail.empty() && tail.front() != '/') continue;
      while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
      if (tail.empty()) {  // the home folder itself: switched off
        found.reset();
        continue;
      }
      value = fs::path(*home) / tail;
    } else if (text.starts_with("/")) {
      value = fs::path(text);
    } else {
      continue;
    }
    found = value;  // the last line of a name wins, as when the file is read by a shell
  }
  if (!found && name == "XDG_DESKTOP_DIR") return fs::path(*home) / "Desktop";
  return found;
}

std::optional<fs::path> find_directory(BaseDirectory directory, const PathEnvironment& env) {
  auto app = [&](std::optional<fs::path> base) -> std::optional<fs::path> {
    if (!base || env.identifier.empty()) return std::nullopt;
    return *base / env.identifier;
  };
  auto non_empty = [](const fs::path& p) { return p.empty() ? std::nullopt : std::optional<fs::path>(p); };
  switch (directory) {
    case BaseDirectory::Audio: return xdg_user_dir(env, "XDG_MUSIC_DIR");
    case BaseDirectory::Cache: return xdg_base(env, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config: return xdg_base(env, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData: return xdg_base(env, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document: return xdg_user_dir(env, "XDG_DOCUMENTS_DIR");
    case BaseDirectory::Download: return xdg_user_dir(env, "XDG_DOWNLOAD_DIR");
    case BaseDirectory::Picture: return xdg_user_dir(env, "XDG_PICTURES_DIR");
    case BaseDirectory::Public: return xdg_user_dir(env, "XDG_PUBLICSHARE_DIR");
    case BaseDirectory::Video: return xdg_user_dir(env, "XDG_VIDEOS_DIR");
    case BaseDirectory::Resource: return non_empty(env.executable_dir);
    case BaseDirectory::Temp: return non_empty(env.temp_dir);
    case BaseDirectory::AppConfig: return app(xdg_base(env, "XDG_CONFIG_HOME", ".config"));
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData: return app(xdg_base(env, "XDG_DATA_HOME", ".local/share"));
    case BaseDirectory::AppCache: return app(xdg_base(env, "XDG_CACHE_HOME", ".cache"));
    case BaseDirectory::AppLog: {
      auto data = app(xdg_base(env, "XDG_DATA_HOME", ".local/share"));
      return data ? std::optional<fs::path>(*data / "logs") : std::nullopt;
    }
    case BaseDirectory::Desktop: return xdg_user_dir(env, "XDG_DESKTOP_DIR");
    case BaseDirectory::Executable: return xdg_base(env, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: {
      auto data = xdg_base(env, "XDG_DATA_HOME", ".local/share");
      return data ? std::optional<fs::path>(*data / "fonts") : std::nullopt;
    }
    case BaseDirectory::Home: {
      auto home = env.getenv("HOME");
      return home && !home->empty() ? std::optional<fs::path>(*home) : std::nullopt;
    }
    case BaseDirectory::Runtime: {
      auto runtime = env.getenv("XDG_RUNTIME_DIR");
      return runtime && !runtime->empty() && (*runtime)[0] == '/' ? std::optional<fs::path>(*runtime) : std::nullopt;
    }
    case BaseDirectory::Template: return xdg_user_dir(env, "XDG_TEMPLATES_DIR");
  }
  return std::nullopt;
}

// A page-given path below a folder: relative, in either separator, never climbing out of it.
std::expected<fs::path, std::string> below(const fs::path& base, std::string_view relative) {
  std::string text(relative);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (winpath::is_absolute(relative) || (text.size() >= 2 && text[1] == ':'))
    return std::unexpected("the path must be relative to its base folder");
  fs::path joined = base;
  for (const fs::path& part : fs::path(text)) {
    if (part == "..") return std::unexpected("the path must not leave its base folder");
    if (part.empty() || part == ".") continue;
    joined /= part;
  }
  return joined;
}

std::string cwd_text(const PathEnvironment& env) {
  std::string text = env.cwd.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text.empty() ? "\\" : text;
}

CommandResult resolve_directory_command(const PathEnvironment& env, const bridge::CommandCall& call) {
  const std::string& command = call.command;
  auto number = bridge::read_u32_arg(call.body, command, "directory");
  if (!number) return std::unexpected(std::move(number.error()));
  if (*number < 1 || *number > 23)
    return std::unexpected(bridge::arg_error(command, "directory",
                                             "invalid value: integer `" + std::to_string(*number) +
                                                 "`, expected a base directory from 1 to 23"));
  auto folder = resolve_directory(static_cast<BaseDirectory>(*number), env);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto relative = bridge::read_optional_string_arg(call.body, command, "path");
  if (!relative) return std::unexpected(std::move(relative.error()));
  if (!*relative || (*relative)->empty()) return json_result(folder->string());
  auto joined = below(*folder, **relative);
  if (!joined) return std::unexpected(std::move(joined.error()));
  return json_result(joined->string());
}

CommandResult resolve_external_bin(const PathEnvironment& env, const bridge::CommandCall& call) {
  auto name = bridge::read_string_arg(call.body, call.command, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  if (name->empty() || *name == "." || *name == ".." || name->find_first_of("/\\:") != std::string::npos ||
      name->find('\0') != std::string::npos)
    return std::unexpected("the external binary name must be a plain file name");
  if (env.executable_dir.empty()) return std::unexpected("unknown path");
  return json_result((env.executable_dir / *name).string());
}

// A text operation on the "path" argument.
template <auto op>
CommandResult on_path(const PathEnvironment&, const bridge::CommandCall& call) {
  auto path = bridge::read_string_arg(call.body, call.command, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return json_result(op(*path));
}

// A text operation on the "paths" argument.
template <class Op>
CommandResult on_paths(const bridge::CommandCall& call, Op op) {
  auto paths = bridge::read_string_list_arg(call.body, call.command, "paths");
  if (!paths) return std::unexpected(std::move(paths.error()));
  return json_result(op(*paths));
}

CommandResult join(const PathEnvironment&, const bridge::CommandCall& call) { return on_paths(call, winpath::join); }

CommandResult resolve(const PathEnvironment& env, const bridge::CommandCall& call) {
  return on_paths(call, [&](const auto& parts) { return winpath::resolve(parts, cwd_text(env)); });
}

CommandResult basename(const PathEnvironment&, const bridge::CommandCall& call) {
  auto path = bridge::read_string_arg(call.body, call.command, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto ext = bridge::read_optional_string_arg(call.body, call.command, "ext");
  if (!ext) return std::unexpected(std::move(ext.error()));
  return json_result(winpath::basename(*path, ext->value_or("")));
}

}  // namespace

PathEnvironment PathEnvironment::from_process(std::string identifier) {
  PathEnvironment env;
  env.getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) env.executable_dir = exe.parent_path();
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
  if (!found) return std::unexpected("unknown path");
  return *found;
}

bridge::CommandSet path_command_set(PathEnvironment env) {
  auto shared = std::make_shared<const PathEnvironment>(std::move(env));
  return bridge::CommandSet{
      .name = "path",
      .commands =
          {
              {"resolve_directory", answer(shared, resolve_directory_command)},
              {"resolve_external_bin", answer(shared, resolve_external_bin)},
              {"resolve", answer(shared, resolve)},
              {"normalize", answer(shared, on_path<winpath::normalize>)},
              {"join", answer(shared, join)},
              {"dirname", answer(shared, on_path<winpath::dirname>)},
              {"extname", answer(shared, on_path<winpath::extname>)},
              {"basename", answer(shared, basename)},
              {"is_absolute", answer(shared, on_path<winpath::is_absolute>)},
          },
      .page_script = path_set_script(),
  };
}

}  // namespace qv::shell::commands
