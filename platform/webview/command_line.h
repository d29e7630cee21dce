#pragma once

#include <span>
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

// Makes `hosts` resolve to nothing at all, whatever else the arguments say: one
// "--host-resolver-rules=" argument, placed where the first such switch stood (else at the end),
// holds "MAP <host> ~NOTFOUND" for each host first and then the rules of every given switch in
// order. The engine keeps only the last switch of a name and takes the first rule that matches a
// host, so the hosts' own rules win over any given rule that maps them; a given EXCLUDE rule
// that would exempt one of the hosts from mapping is dropped.
std::vector<std::string> merge_host_resolver_rules(std::vector<std::string> arguments,
                                                   std::span<const std::string> hosts);

}  // namespace qv::webview
