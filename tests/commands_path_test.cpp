/*
 * Tests the posix_path helpers and the path command set built on them. Text operations are checked
 * against rows of expected results, then join and resolve against a given working directory. A
 * fixture builds a PathEnvironment from a map of variables and fixed folders, so base-folder
 * resolution can be traced without the real user's environment. Files under a per-process
 * temporary root supply config such as user-dirs.dirs.
 */
#include "shell/commands/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "commands_support.h"

namespace qv::shell::commands {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Expected values are those of Node's path.posix for the same calls.
TEST(PosixPath, TextOperations) {
  // Each row fixes one input and the five answers expected for it. A backslash is an ordinary name
  // character, so Windows-style paths stay relative and unsplit.
  struct Row {
    std::string_view path;
    std::string_view normalized, dirname, basename, extname;
    bool absolute;
  };
  // A trailing slash survives normalize but is ignored by dirname and basename, so a/./b/../c/
  // normalizes to a/c/ with basename c. A leading dot alone is no extension: .bashrc has none,
  // while ... and index. end in ".".
  const Row rows[] = {
      {"", ".", ".", "", "", false},
      {"a", "a", ".", "a", "", false},
      {"a/b\\c", "a/b\\c", "a", "b\\c", "", false},
      {"a/./b/../c/", "a/c/", "a/./b/..", "c", "", false},
      {"../../a", "../../a", "../..", "a", "", false},
      {"a/../..", "..", "a/..", "..", "", false},
      {"a/../", "./", "a", "..", "", false},
      {"/", "/", "/", "", "", true},
      {"//", "/", "/", "", "", true},
      {"///a//b/", "/a/b/", "///a/", "b", "", true},
      {"/x/y.txt", "/x/y.txt", "/x", "y.txt", ".txt", true},
      {"/x/../../y", "/y", "/x/../..", "y", "", true},
      {"/a//b", "/a/b", "/a/", "b", "", true},
      {"//a", "/a", "//", "a", "", true},
      {"C:\\x\\y.txt", "C:\\x\\y.txt", ".", "C:\\x\\y.txt", ".txt", false},
      {".bashrc", ".bashrc", ".", ".bashrc", "", false},
      {"..", "..", ".", "..", "", false},
      {"...", "...", ".", "...", ".", false},
      {"index.", "index.", ".", "index.", ".", false},
      {".index.md", ".index.md", ".", ".index.md", ".md", false},
      {"a.b/", "a.b/", ".", "a.b", ".b", false},
      {"f.tar.gz", "f.tar.gz", ".", "f.tar.gz", ".gz", false},
      {"./", "./", ".", ".", "", false},
      {"/.", "/", "/", ".", "", true},
      {"a/..", ".", "a", "..", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path));
    EXPECT_EQ(posix_path::normalize(row.path), row.normalized);
    EXPECT_EQ(posix_path::dirname(row.path), row.dirname);
    EXPECT_EQ(posix_path::basename(row.path), row.basename);
    EXPECT_EQ(posix_path::extname(row.path), row.extname);
    EXPECT_EQ(posix_path::is_absolute(row.path), row.absolute);
  }
}

// The match is textual: a.txt minus xt gives a.t, and x/y.txt/ minus t gives y.tx once the
// trailing slash is dropped. /x/.txt keeps .txt whole while a bare .txt becomes empty, and the
// rows pin both cases.
TEST(PosixPath, BasenameCutsTheExtensionOnlyOffALongerName) {
  const struct {
    std::string_view path, ext, base;
  } rows[] = {
      {"/x/y.txt", ".txt", "y"}, {"/x/.txt", ".txt", ".txt"},
      {".txt", ".txt", ""},      {"bbb/", "bbb", "bbb"},
      {"aaa/bbb", "bbb", "bbb"}, {"a/b.c/", ".c", "b"},
      {"a.txt", "xt", "a.t"},    {"y.txt", ".md", "y.txt"},
      {"x/y.txt/", "t", "y.tx"}, {"/", "/", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(posix_path::basename(row.path, row.ext), row.base) << row.path << " " << row.ext;
}

TEST(PosixPath, JoinAndResolve) {
  using List = std::vector<std::string>;
  // join of nothing, or only of empty parts, is ".". Otherwise the parts are glued with slashes
  // and normalized, so [a, b/c, .., d] gives a/b/d, and a trailing slash on the last part
  // survives.
  EXPECT_EQ(posix_path::join(List{}), ".");
  EXPECT_EQ(posix_path::join(List{"", ""}), ".");
  EXPECT_EQ(posix_path::join(List{"a", "b/c", "..", "d"}), "a/b/d");
  EXPECT_EQ(posix_path::join(List{"/a", "/b"}), "/a/b");
  EXPECT_EQ(posix_path::join(List{"a", "../.."}), "..");
  EXPECT_EQ(posix_path::join(List{"/a/", "b/"}), "/a/b/");
  // With no absolute part, cwd is the start. An absolute part drops everything before it, so [a,
  // /x, y] gives /x/y. The result has no trailing slash, and .. at the root stays at /: /x/../..
  // is /, then z gives /z.
  EXPECT_EQ(posix_path::resolve(List{}, "/home/u"), "/home/u");
  EXPECT_EQ(posix_path::resolve(List{"a", "b/"}, "/home/u"), "/home/u/a/b");
  EXPECT_EQ(posix_path::resolve(List{"a", "/x", "y"}, "/home/u"), "/x/y");
  EXPECT_EQ(posix_path::resolve(List{"/x", "", "../..", "z/"}, "/home/u"), "/z");
  EXPECT_EQ(posix_path::resolve(List{"..", "..", ".."}, "/home/u"), "/");
}

struct PathSetTest : ::testing::Test {
  // SetUp creates only the config folder under this root; home is never made on disk.
  fs::path root = fs::temp_directory_path() / ("qv-path-test-" + std::to_string(::getpid()));
  // std::less<> lets find take the string_view name without building a std::string.
  std::map<std::string, std::string, std::less<>> vars;
  bridge::CommandSet set;

  void SetUp() override {
    fs::create_directories(root / "config");
    vars = {{"HOME", (root / "home").string()}, {"XDG_CONFIG_HOME", (root / "config").string()}};
    set = path_command_set(environment());
  }
  void TearDown() override { fs::remove_all(root); }

  PathEnvironment environment() {
    PathEnvironment env;
    // getenv looks names up in vars on each call, so edits to vars inside a test change what
    // folder() resolves next.
    env.getenv = [this](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(name);
      return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    env.executable_dir = "/opt/quillvane";
    env.temp_dir = "/tmp";
    env.cwd = "/work/dir";
    env.identifier = "app.quillvane.desktop";
    return env;
  }

  std::string call(std::string command, bridge::IpcBody body) {
    auto sink = std::make_shared<test::CapturedReply>();
    auto webview = std::make_shared<test::RecordingWebView>();
    if (!set.handle(test::make_call(webview, command, std::move(body), sink))) return "<declined>";
    EXPECT_EQ(sink->count, 1);
    return test::describe(*sink);
  }
  std::string call(std::string command, json body) {
    return call(std::move(command), bridge::IpcBody(std::move(body)));
  }
  // resolve_directory gives a path or an error; a failure becomes "error:" plus its message, so
  // both outcomes compare as strings.
  std::string folder(BaseDirectory d) {
    auto found = resolve_directory(d, environment());
    return found ? found->string() : "error:" + found.error();
  }
  static std::string ok(const std::string& text) { return "ok:" + json(text).dump(); }
  static std::string error(const std::string& text) { return "error:" + json(text).dump(); }
};

// With no other XDG variables, folders default under HOME (.cache, .local/share, .local/bin), the
// App folders append the identifier, and logs sit under AppData. Config comes from
// XDG_CONFIG_HOME, Resource and Temp from the environment, and Runtime has no default.
TEST_F(PathSetTest, BaseFoldersFollowTheXdgStandIns) {
  const std::string home = (root / "home").string(), config = (root / "config").string();
  EXPECT_EQ(folder(BaseDirectory::Home), home);
  EXPECT_EQ(folder(BaseDirectory::Cache), home + "/.cache");
  EXPECT_EQ(folder(BaseDirectory::Config), config);
  EXPECT_EQ(folder(BaseDirectory::Data), home + "/.local/share");
  EXPECT_EQ(folder(BaseDirectory::LocalData), home + "/.local/share");
  EXPECT_EQ(folder(BaseDirectory::AppConfig), config + "/app.quillvane.desktop");
  EXPECT_EQ(folder(BaseDirectory::AppData), home + "/.local/share/app.quillvane.desktop");
  EXPECT_EQ(folder(BaseDirectory::AppLocalData), home + "/.local/share/app.quillvane.desktop");
  EXPECT_EQ(folder(BaseDirectory::AppCache), home + "/.cache/app.quillvane.desktop");
  EXPECT_EQ(folder(BaseDirectory::AppLog), home + "/.local/share/app.quillvane.desktop/logs");
  EXPECT_EQ(folder(BaseDirectory::Font), home + "/.local/share/fonts");
  EXPECT_EQ(folder(BaseDirectory::Executable), home + "/.local/bin");
  EXPECT_EQ(folder(BaseDirectory::Resource), "/opt/quillvane");
  EXPECT_EQ(folder(BaseDirectory::Temp), "/tmp");
  EXPECT_EQ(folder(BaseDirectory::Desktop), home + "/Desktop");  // the user-dirs default
  EXPECT_EQ(folder(BaseDirectory::Runtime), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::Audio), "error:unknown path");

  // An XDG value counts only when absolute, so the relative XDG_DATA_HOME falls back to HOME. A
  // set XDG_CACHE_HOME keeps AppCache working after HOME turns relative and so unknown.
  vars["XDG_CACHE_HOME"] = "/c";
  vars["XDG_DATA_HOME"] = "relative/is/ignored";
  vars["XDG_RUNTIME_DIR"] = "/run/user/1";
  EXPECT_EQ(folder(BaseDirectory::AppCache), "/c/app.quillvane.desktop");
  EXPECT_EQ(folder(BaseDirectory::Data), home + "/.local/share");
  EXPECT_EQ(folder(BaseDirectory::Runtime), "/run/user/1");
  vars["HOME"] = "relative/home";  // ignored like any relative value
  EXPECT_EQ(folder(BaseDirectory::Home), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::Data), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::AppCache), "/c/app.quillvane.desktop");
  vars.erase("HOME");
  EXPECT_EQ(folder(BaseDirectory::Home), "error:unknown path");
}

TEST_F(PathSetTest, UserFoldersComeFromUserDirsDirs) {
  // The file is read from the config folder. $HOME expands, an absolute value is used as is, and
  // "$HOME/" switches a folder off. The later of two lines wins, the unquoted relative value is
  // ignored, and leading spaces are allowed.
  std::ofstream(root / "config" / "user-dirs.dirs") << "# written by a tool\n"
                                                    << "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                                    << "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
                                                    << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"  // switched off
                                                    << "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
                                                    << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
                                                    << "XDG_VIDEOS_DIR=relative\n"
                                                    << "  XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  const std::string home = (root / "home").string();
  EXPECT_EQ(folder(BaseDirectory::Audio), home + "/Music");
  EXPECT_EQ(folder(BaseDirectory::Document), "/data/docs");
  EXPECT_EQ(folder(BaseDirectory::Download), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::Picture), home + "/Pictures");
  EXPECT_EQ(folder(BaseDirectory::Video), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::Desktop), home + "/Schreibtisch");
  EXPECT_EQ(folder(BaseDirectory::Public), "error:unknown path");
  EXPECT_EQ(folder(BaseDirectory::Template), "error:unknown path");
}

TEST_F(PathSetTest, Commands) {
  const std::string home = (root / "home").string();
  // The base folder is passed as a number. An optional relative path is joined onto it with
  // backslashes taken as separators, while a path that climbs out or is absolute is refused.
  EXPECT_EQ(call("resolve_directory", {{"directory", 14}}), ok(home + "/.local/share/app.quillvane.desktop"));
  EXPECT_EQ(call("resolve_directory", {{"directory", 11}, {"path", "icons\\a.png"}}), ok("/opt/quillvane/icons/a.png"));
  EXPECT_EQ(call("resolve_directory", {{"directory", 11}, {"path", nullptr}}), ok("/opt/quillvane"));
  EXPECT_EQ(call("resolve_directory", {{"directory", 11}, {"path", "../etc/passwd"}}),
            error("the path must not leave its base folder"));
  EXPECT_EQ(call("resolve_directory", {{"directory", 11}, {"path", "/etc/passwd"}}),
            error("the path must be relative to its base folder"));
  // 22 is within range but has no folder here, so it gives the plain resolution error; 24 is
  // outside 1 to 23 and fails while the arguments are parsed.
  EXPECT_EQ(call("resolve_directory", {{"directory", 22}}), error("unknown path"));
  EXPECT_EQ(call("resolve_directory", {{"directory", 24}}),
            error("invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected a "
                  "base directory from 1 to 23"));
  EXPECT_EQ(call("resolve_directory", json::object()),
            error("invalid args `directory` for command `resolve_directory`: command resolve_directory missing "
                  "required key directory"));

  // The binary is looked up in the executable folder, and its name must be a bare file name.
  EXPECT_EQ(call("resolve_external_bin", {{"name", "helper"}}), ok("/opt/quillvane/helper"));
  EXPECT_EQ(call("resolve_external_bin", {{"name", "../bin/sh"}}),
            error("the external binary name must be a plain file name"));

  EXPECT_EQ(call("join", {{"paths", {"a", "b"}}}), ok("a/b"));
  EXPECT_EQ(call("resolve", {{"paths", {"a"}}}), ok("/work/dir/a"));
  EXPECT_EQ(call("normalize", {{"path", "a/./b"}}), ok("a/b"));
  EXPECT_EQ(call("dirname", {{"path", "a/b"}}), ok("a"));
  EXPECT_EQ(call("extname", {{"path", "a/b.c"}}), ok(".c"));
  EXPECT_EQ(call("basename", {{"path", "a/b.c"}, {"ext", ".c"}}), ok("b"));
  EXPECT_EQ(call("basename", {{"path", "a/b.c"}}), ok("b.c"));
  EXPECT_EQ(call("is_absolute", {{"path", "/"}}), "ok:true");
  EXPECT_EQ(call("is_absolute", {{"path", "C:\\"}}), "ok:false");
  EXPECT_EQ(call("join", {{"paths", {"a", 1}}}),
            error("invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"));
  // A RawBytes body has no keys, so a command that needs an argument fails with a message naming
  // the bytes payload.
  EXPECT_EQ(call("normalize", bridge::RawBytes{"x"}),
            error("invalid args `path` for command `normalize`: command normalize expected a value for key path but "
                  "the IPC call used a bytes payload"));
  // exists is not in this set, so the call is declined without a reply.
  EXPECT_EQ(call("exists", {{"path", "a"}}), "<declined>");
}

TEST(PathCommandSet, RegistersAsPathWithTheSeparatorScript) {
  // from_process reads the real process. The page script must carry the separator "/" and
  // delimiter ":" as JSON-encoded strings.
  const bridge::CommandSet set = path_command_set(PathEnvironment::from_process("app.quillvane.desktop"));
  EXPECT_EQ(set.name, "path");
  ASSERT_TRUE(set.page_script.has_value());
  EXPECT_NE(set.page_script->find(R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"), std::string::npos)
      << *set.page_script;
}

}  // namespace
}  // namespace qv::shell::commands
