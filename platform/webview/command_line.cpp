/*
 * Rewrites the browser argument list passed to the engine. split_command_line turns one text into
 * arguments. merge_feature_switches folds repeated feature switches into one argument per kind.
 * merge_host_resolver_rules builds a single resolver switch that maps the given hosts to nothing
 * ahead of all given rules, and drops EXCLUDE rules that name those hosts through a
 * case-insensitive wildcard match. Both merge functions keep other arguments in order.
 */
#include "platform/webview/command_line.h"

#include <algorithm>
#include <cctype>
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
    // Blanks end an argument only outside quotes; in_argument lets `""` still produce an empty
    // argument.
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_argument) out.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      // Counts the whole run of backslashes. Three before a quote give one backslash and a literal
      // quote. Two give one backslash and leave the quote to toggle quoting.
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
  // Index in out of the first argument of each kind, where later lists of that kind are appended.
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
        // A comma only follows an existing list, so "--enable-features=" then
        // "--enable-features=A" gives "--enable-features=A", not ",A".
        if (into.size() > kinds[k].size()) into.push_back(',');
        into.append(list);
      }
      merged = true;
    }
    if (!merged) out.push_back(std::move(argument));
  }
  return out;
}

namespace {

// The engine's wildcard match of a rule's host pattern: "*" any run, "?" one character. Host
// names compare without regard to case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // star is the last '*' seen and resume the text position it began absorbing. On a mismatch the
  // star takes one more character and matching restarts just past it. "*.test" against "a.test"
  // gets a match this way.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "EXCLUDE <pattern>" whose pattern matches one of the hosts.
bool exempts_any(std::string_view rule, std::span<const std::string> hosts) {
  constexpr std::string_view kExclude = "EXCLUDE";
  // The rule's first seven characters are uppercased before comparing, so "exclude" counts too;
  // the rule must be longer than the keyword.
  if (rule.size() <= kExclude.size() || !std::equal(kExclude.begin(), kExclude.end(), rule.begin(), [](char a, char b) {
        return a == std::toupper(static_cast<unsigned char>(b));
      }))
    return false;
  std::string_view rest = rule.substr(kExclude.size());
  // The keyword must be followed by a blank, so "EXCLUDEx" is no exclusion.
  if (rest.front() != ' ' && rest.front() != '\t') return false;
  const std::string_view pattern = trim(rest);
  return std::ranges::any_of(hosts, [&](const std::string& host) { return wildcard_match(pattern, host); });
}

}  // namespace

std::vector<std::string> merge_host_resolver_rules(std::vector<std::string> arguments,
                                                   std::span<const std::string> hosts) {
  // With no hosts the arguments are returned untouched and no switch is added.
  if (hosts.empty()) return arguments;
  static constexpr std::string_view kSwitches[] = {"--host-resolver-rules", "-host-resolver-rules"};
  std::string rules;
  for (const auto& host : hosts) {
    if (!rules.empty()) rules.append(", ");
    rules.append("MAP ").append(host).append(" ~NOTFOUND");
  }
  std::vector<std::string> out;
  std::optional<std::size_t> slot;
  for (auto& argument : arguments) {
    std::string_view arg = argument;
    const auto* name = std::ranges::find_if(kSwitches, [&](std::string_view s) {
      // The name must end the argument or be followed by '=', so a longer switch sharing the
      // prefix is left alone.
      return arg.starts_with(s) && (arg.size() == s.size() || arg[s.size()] == '=');
    });
    if (name == std::end(kSwitches)) {
      out.push_back(std::move(argument));
      continue;
    }
    // The first switch's position is reserved with an empty placeholder and filled at the end.
    // Later switches only contribute rules.
    if (!slot) {
      slot = out.size();
      out.emplace_back();
    }
    // Skips the name and '='; a bare switch gives no rules.
    std::string_view given = arg.substr(std::min(arg.size(), name->size() + 1));
    while (!given.empty()) {
      const std::size_t comma = given.find(',');
      const std::string_view rule = trim(given.substr(0, comma));
      given = comma == std::string_view::npos ? std::string_view() : given.substr(comma + 1);
      // Empty pieces from ",," or a trailing comma are skipped.
      if (rule.empty() || exempts_any(rule, hosts)) continue;
      rules.append(", ").append(rule);
    }
  }
  if (!slot) {
    slot = out.size();
    out.emplace_back();
  }
  // For example, host "a.test" and a given "MAP * other.test" give "--host-resolver-rules=MAP
  // a.test ~NOTFOUND, MAP * other.test".
  out[*slot] = "--host-resolver-rules=" + rules;
  return out;
}

}  // namespace qv::webview
