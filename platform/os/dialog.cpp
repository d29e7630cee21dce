/*
 * Shows a one-button message by running zenity, then kdialog, as child processes when a display
 * variable is set. Otherwise, or when neither tool can run, it writes the title and text to
 * standard error. Zenity gets escaped markup in which each occurrence of the link becomes an
 * anchor; kdialog gets the plain text.
 */
#include "platform/os/dialog.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qv::os {

namespace {

// A display counts only when its variable is set and non-empty.
bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Escapes the five markup-special characters; every other byte passes through unchanged.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> zenity_arguments(const TaskDialog& dialog) {
  const char* kind = dialog.icon == DialogIcon::error     ? "--error"
                     : dialog.icon == DialogIcon::warning ? "--warning"
                                                          : "--info";
  return {"zenity", kind, "--title=" + std::string(dialog.title), "--text=" + dialog_markup(dialog.text, dialog.link)};
}

std::vector<std::string> kdialog_arguments(const TaskDialog& dialog) {
  // Warning maps to the sorry box, while none and information both map to the plain message box.
  const char* kind = dialog.icon == DialogIcon::error     ? "--error"
                     : dialog.icon == DialogIcon::warning ? "--sorry"
                                                          : "--msgbox";
  return {"kdialog", "--title", std::string(dialog.title), kind, std::string(dialog.text)};
}

// Runs the tool (found on PATH, no shell involved) and waits for it. True when it showed the
// dialog and the user closed it (exit status 0 for OK, 1 for closing the window).
bool run_tool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  // A spawn failure, such as the tool not being on PATH, returns false so that the caller tries
  // the next tool.
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // The wait is retried when a signal interrupts it; any other error gives up.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

}  // namespace

std::string dialog_markup(std::string_view text, std::string_view link) {
  // An empty link would be found at the same position forever, so it is never searched for.
  if (link.empty()) return escaped(text);
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(link, at);
    // For example, text "see a.b now" with link "a.b" gives "see <a href="a.b">a.b</a> now".
    if (found == std::string_view::npos) return out + escaped(text.substr(at));
    out += escaped(text.substr(at, found - at));
    out += "<a href=\"" + escaped(link) + "\">" + escaped(link) + "</a>";
    at = found + link.size();
  }
}

void show_task_dialog(const TaskDialog& dialog) {
  if (has_display()) {
    if (run_tool(zenity_arguments(dialog))) return;
    if (run_tool(kdialog_arguments(dialog))) return;
  }
  std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(dialog.title.size()), dialog.title.data(),
               static_cast<int>(dialog.text.size()), dialog.text.data());
}

}  // namespace qv::os
