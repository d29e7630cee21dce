/*
 * Keeps the skip list and the per-file counts used by the conformance runners. SkipList parses its
 * entries once, and CaseLog asks it about each case while tallying passes, failures and skips and
 * writing each failure to its stream. contains records every match, so unused can report stale
 * entries after all files have run.
 */
#include "platform/url/conformance/case_log.h"

#include <istream>
#include <ostream>

#include <nlohmann/json.hpp>

namespace qv::url::conformance {

bool SkipList::load(std::istream& in, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    // The input is the JSON string that starts after the file name; the reason follows it.
    try {
      if (space == std::string::npos || line.size() < space + 2 || line[space + 1] != '"') throw std::runtime_error("");
      // Scans to the closing quote, stepping over backslash escapes, so "a\"b" ends at the quote
      // after b; the file name ends at the first space and cannot contain one.
      std::size_t end = space + 2;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      if (end >= line.size()) throw std::runtime_error("");
      // The quoted text goes to the JSON parser, so a bad escape throws and gets the same error
      // message as a badly shaped line.
      const auto input = nlohmann::json::parse(line.substr(space + 1, end - space)).get<std::string>();
      if (line.find_first_not_of(' ', end + 1) == std::string::npos) throw std::runtime_error("");  // no reason
      // The set collapses a repeated file and input pair into one entry.
      entries_.emplace(line.substr(0, space), input);
    } catch (const std::exception&) {
      error = "line " + std::to_string(number) + ": expected <file> \"<input>\" <reason>";
      return false;
    }
  }
  return true;
}

bool SkipList::contains(std::string_view file, std::string_view input) const {
  const auto it = entries_.find(std::pair<std::string, std::string>(file, input));
  if (it == entries_.end()) return false;
  // used_ is mutable so that a const lookup can still mark the entry as matched.
  used_.insert(*it);
  return true;
}

std::set<std::pair<std::string, std::string>> SkipList::unused() const {
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& e : entries_) {
    if (!used_.contains(e)) out.insert(e);
  }
  return out;
}

bool CaseLog::skip(std::string_view input) {
  if (!skips_.contains(file_, input)) return false;
  ++skipped_;
  return true;
}

void CaseLog::fail(std::string_view input, std::string_view what) {
  ++failed_;
  out_ << file_ << ": FAIL " << json_quoted(input) << ": " << what << '\n';
}

std::string json_quoted(std::string_view s) {
  // The replace handler puts U+FFFD in place of ill-formed UTF-8 instead of throwing, and
  // ensure_ascii false leaves non-ASCII characters unescaped.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::url::conformance
