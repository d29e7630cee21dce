#include "platform/webview/command_line.h"

#include <optional>

namespace qv::webview {

std::vector<std::string> split_command_line(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_argument = false;  // an argument has begun (possibly empty, from "")
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_argument) out.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < text.size() && text[i] == '\\') ++n, ++i;
      if (i < text.size() && text[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // an even count leaves the quote to act on the next turn
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (in_argument) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> merge_feature_switches(std::vector<std::string> arguments) {
  static constexpr std::string_view kinds[] = {"--enable-features=", "--disable-features="};
  std::vector<std::string> out;
  std::optional<std::size_t> slot[2];
  for (auto& argument : arguments) {
    bool merged = false;
    for (int k = 0; k < 2; ++k) {
      if (!std::string_view(argument).starts_with(kinds[k])) continue;
      std::string_view list = std::string_view(argument).substr(kinds[k].size());
      if (!slot[k]) {
        slot[k] = out.size();
        out.emplace_back(argument);
      } else if (!list.empty()) {
        std::string& into = out[*slot[k]];
        if (into.size() > kinds[k].size()) into.push_back(',');
        into.append(list);
      }
      merged = true;
    }
    if (!merged) out.push_back(std::move(argument));
  }
  return out;
}

}  // namespace qv::webview
