// Pass/fail/skip bookkeeping shared by the conformance files' runners.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace qv::url::conformance {

// Cases that cannot pass for a documented reason. One line per case:
//   <file name> <input as a JSON string> <reason>
// Blank lines and lines starting with '#' are ignored.
class SkipList {
 public:
  // Reads the list; false (with `error` set) when a line is malformed.
  bool load(std::istream& in, std::string& error);
  bool contains(std::string_view file, std::string_view input) const;
  std::size_t size() const { return entries_.size(); }
  // Entries that matched no case, so that a stale list shows up.
  std::set<std::pair<std::string, std::string>> unused() const;

 private:
  std::set<std::pair<std::string, std::string>, std::less<>> entries_;
  mutable std::set<std::pair<std::string, std::string>> used_;
};

// Counts for one file; failures are described on `out` as they happen.
class CaseLog {
 public:
  CaseLog(std::string file, const SkipList& skips, std::ostream& out)
      : file_(std::move(file)), skips_(skips), out_(out) {}

  const std::string& file() const { return file_; }
  // True (and counted as skipped) when the skip list names this input.
  bool skip(std::string_view input);
  void pass() { ++passed_; }
  void fail(std::string_view input, std::string_view what);

  int passed() const { return passed_; }
  int failed() const { return failed_; }
  int skipped() const { return skipped_; }

 private:
  std::string file_;
  const SkipList& skips_;
  std::ostream& out_;
  int passed_ = 0, failed_ = 0, skipped_ = 0;
};

// Writes `s` as a JSON string literal (for readable failure lines).
std::string json_quoted(std::string_view s);

}  // namespace qv::url::conformance
