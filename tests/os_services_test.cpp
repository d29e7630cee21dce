/*
 * Tests process-level OS helpers: random filling, choosing the local application data folder from
 * an xdg value and a home value, exiting a process, and task dialogs. The exit test runs its body
 * in a forked child through run_child, which captures the child's standard output through a pipe
 * and returns its wait status. The Dialog fixture saves DISPLAY, WAYLAND_DISPLAY and PATH in SetUp
 * and restores them in TearDown. Each dialog test points PATH only at the fixture's temporary
 * directory, so the dialog code can find only the scripts written there, and recorded() reads back
 * the arguments the last script received.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/dialog.h"
#include "platform/os/exit.h"
#include "platform/os/folders.h"
#include "platform/os/random.h"

namespace {

namespace fs = std::filesystem;

// If a fill wrote nothing, both zero-initialised buffers would stay equal, so EXPECT_NE catches
// that as well as repeated output.
TEST(Random, FillsEveryByteAndDiffersBetweenCalls) {
  // 1000 bytes: more than one getrandom call may serve at once on some systems.
  std::vector<std::uint8_t> a(1000), b(1000);
  qv::os::fill_random(a);
  qv::os::fill_random(b);
  EXPECT_NE(a, b);
  // A byte left at zero by a short fill would show as a long run of zeros at the end.
  EXPECT_FALSE(std::all_of(a.end() - 32, a.end(), [](std::uint8_t x) { return x == 0; }));
}

TEST(Folders, LocalApplicationData) {
  using qv::os::local_app_data_folder;
  using std::nullopt;
  // A nullopt xdg or home value means the variable is unset, and a nullopt expected value means no
  // folder can be derived.
  struct Case {
    std::optional<std::string_view> xdg, home;
    std::optional<fs::path> expected;
  };
  // An absolute xdg value always wins. Otherwise the result is home plus .local/share, but only
  // when home is absolute. An empty or relative xdg value counts as unset.
  const Case cases[] = {
      {"/data/xdg", "/home/u", fs::path("/data/xdg")},
      {nullopt, "/home/u", fs::path("/home/u/.local/share")},
      {"", "/home/u", fs::path("/home/u/.local/share")},              // set but empty
      {"relative/xdg", "/home/u", fs::path("/home/u/.local/share")},  // relative: ignored
      {nullopt, "relative", nullopt},
      {nullopt, nullopt, nullopt},
      {"/data/xdg", nullopt, fs::path("/data/xdg")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_app_data_folder(c.xdg, c.home), c.expected)
        << c.xdg.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

// Runs `body` in a child whose standard output is a pipe; returns what it wrote and its status.
template <class Body>
std::pair<std::string, int> run_child(Body body) {
  int fds[2];
  if (pipe(fds) != 0) return {"", -1};
  const pid_t child = fork();
  // The child sends its standard output into the pipe. If body returns instead of exiting,
  // std::_Exit(99) ends the child without flushing or running atexit handlers, so that case shows
  // up as status 99 rather than 3.
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    body();
    std::_Exit(99);
  }
  // The parent must close its copy of the write end, or read never sees end of file and the loop
  // below blocks after the child exits.
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  // The child is reaped only after the pipe is drained, so a child writing more than the pipe
  // holds cannot block forever.
  waitpid(child, &status, 0);
  return {out, status};
}

// The atexit handler would print if exit_process went through normal exit. The expected output
// holds only the buffered line, so the buffer was flushed, no handler ran, and the status carries
// 3.
TEST(Exit, FlushesStandardOutputAndRunsNoExitHandler) {
  auto [out, status] = run_child([] {
    std::atexit([] { std::fputs("exit handler ran", stdout); });
    std::fputs("buffered line\n", stdout);  // a pipe: fully buffered until flushed
    qv::os::exit_process(3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(out, "buffered line\n");
}

class Dialog : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // The process id in the name keeps test processes running at the same time from sharing a
    // directory.
    dir_ = fs::temp_directory_path() / ("qv-dialog-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(dir_);
  }
  // A stand-in dialog tool that records its arguments, one a line.
  void install_tool(const std::string& name, int exit_code) {
    const fs::path tool = dir_ / name;
    // The script writes each argument on its own line, overwriting the args file on every run, and
    // then exits with exit_code.
    std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / "args").string()
                        << "'\nexit " << exit_code << "\n";
    // The script must be executable, or a PATH search would not run it.
    fs::permissions(tool, fs::perms::owner_all);
  }
  std::string recorded() {
    std::ifstream in(dir_ / "args");
    // If no tool ran, the file is missing, the stream fails, and the result is empty. That is how
    // the tests tell that no tool was started.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// With neither display variable set, the title and text go to standard error one per line, and
// zenity is never started even though it is on PATH.
TEST_F(Dialog, WithoutADisplayTheTextGoesToStandardError) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  install_tool("zenity", 0);
  setenv("PATH", dir_.c_str(), 1);
  testing::internal::CaptureStderr();
  qv::os::show_task_dialog({"Error", "Could not find the runtime.", qv::os::DialogIcon::error});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error\nCould not find the runtime.\n");
  EXPECT_EQ(recorded(), "");
}

TEST_F(Dialog, ToolGetsTheTextAsOneArgumentWithoutAShell) {
  setenv("DISPLAY", ":99", 1);
  install_tool("zenity", 0);
  setenv("PATH", dir_.c_str(), 1);
  // The text is markup for the tool: escaped, so that it shows as it stands.
  const char* hostile = "it's \"$(touch pwned)\" `id`; <b>a\\b</b> & more";
  qv::os::show_task_dialog({"Error", hostile, qv::os::DialogIcon::error});
  // zenity gets the icon flag, title and text as separate arguments, with the markup characters
  // quote, apostrophe, <, > and & escaped, while $(...) and backticks arrive unchanged.
  EXPECT_EQ(recorded(), "--error\n--title=Error\n--text=it&apos;s &quot;$(touch pwned)&quot; `id`; "
                        "&lt;b&gt;a\\b&lt;/b&gt; &amp; more\n");
  // No file named pwned appears, so the text was never read by a shell.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(DialogMarkup, TheLinkIsALinkEverywhereItStands) {
  // Every occurrence of the link is wrapped in an anchor, with & escaped both in href and in the
  // shown text. An empty link only escapes the text.
  EXPECT_EQ(qv::os::dialog_markup("get it from https://x.example/?a=1&b=2 now", "https://x.example/?a=1&b=2"),
            "get it from <a href=\"https://x.example/?a=1&amp;b=2\">https://x.example/?a=1&amp;b=2</a> now");
  EXPECT_EQ(qv::os::dialog_markup("a < b", ""), "a &lt; b");
}

TEST_F(Dialog, FallsBackToTheNextToolAndThenToStandardError) {
  setenv("DISPLAY", ":99", 1);
  // A non-zero exit from zenity makes the dialog code try the next tool. kdialog takes the title
  // and text as separate arguments and shows a warning with --sorry.
  install_tool("zenity", 255);  // cannot open the display
  install_tool("kdialog", 0);
  setenv("PATH", dir_.c_str(), 1);
  qv::os::show_task_dialog({"Title", "Text", qv::os::DialogIcon::warning});
  EXPECT_EQ(recorded(), "--title\nTitle\n--sorry\nText\n");

  // With kdialog gone, zenity still fails and no tool is left, so the text goes to standard error,
  // here with the default icon.
  fs::remove(dir_ / "kdialog");
  testing::internal::CaptureStderr();
  qv::os::show_task_dialog({"Title", "Text"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title\nText\n");
}

}  // namespace
