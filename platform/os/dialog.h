#pragma once

#include <string_view>

namespace qv::os {

enum class DialogIcon { none, information, warning, error };

// A message with one OK button: the stand-in for the system's task dialog.
struct TaskDialog {
  std::string_view title;
  std::string_view text;
  DialogIcon icon = DialogIcon::none;
  std::string_view link;  // an address in `text` that the dialog shows as a link where it can
};

// The text as Pango markup for a dialog tool: everything escaped, and `link` made a link.
std::string dialog_markup(std::string_view text, std::string_view link);

// Shows the dialog and returns when the user has closed it. With a display and a desktop dialog
// tool (zenity or kdialog on PATH) the tool shows it; otherwise, or when the tool cannot run,
// the title and text go to standard error.
void show_task_dialog(const TaskDialog& dialog);

}  // namespace qv::os
