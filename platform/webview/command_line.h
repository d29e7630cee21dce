#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::webview {

// Splits a command-line text into arguments the way the engine's loader reads its extra
// browser arguments: blanks (space, tab, line breaks) separate; double quotes group and are
// removed; 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal. `""` gives an empty argument.
std::vector<std::string> split_command_line(std::string_view text);

// Chromium keeps only the last value of a repeated switch, so the feature lists of every
// "--enable-features=" and "--disable-features=" argument are joined into one argument each,
// placed where the first of its kind stood. Other arguments keep their order.
std::vector<std::string> merge_feature_switches(std::vector<std::string> arguments);

}  // namespace qv::webview
