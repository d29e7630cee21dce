// The dialog shown when the web engine is not installed, before the start-up fails.
#pragma once

#include <string>
#include <string_view>

namespace qv::shell::window {

// Where the user can get the web engine.
inline constexpr std::string_view kRuntimeDownloadPage = "https://www.chromium.org/getting-involved/download-chromium/";

inline constexpr std::string_view kMissingRuntimeTitle = "Error";

// The dialog's three paragraphs, separated by blank lines.
std::string missing_runtime_text();

// Shows the error dialog (title "Error", OK only) and returns once the user has closed it. Without
// a display or a dialog tool the text goes to standard error.
void show_missing_runtime_dialog();

}  // namespace qv::shell::window
