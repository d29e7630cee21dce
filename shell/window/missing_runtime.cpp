/*
 * Composes the missing-runtime text and shows it in an error task dialog, passing the download
 * page along with it.
 */
#include "shell/window/missing_runtime.h"

#include "platform/os/dialog.h"

namespace qv::shell::window {

std::string missing_runtime_text() {
  // The download page is spliced into the second of the three paragraphs.
  return "Could not find the WebView2 Runtime.\n\n"
         "Make sure the runtime is installed or download it from " +
         std::string(kRuntimeDownloadPage) +
         "\n\n"
         "You may have it installed on another user account, but it is not available for this one.";
}

void show_missing_runtime_dialog() {
  const std::string text = missing_runtime_text();
  os::show_task_dialog({kMissingRuntimeTitle, text, os::DialogIcon::error, kRuntimeDownloadPage});
}

}  // namespace qv::shell::window
