// url_conformance DIR [--skips FILE]: runs the WPT URL data files found in DIR and prints one
// "FILE: N passed, N failed" line per file and a closing total. Exits 1 when any case fails.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text/json_scan.h"
#include "platform/url/conformance/case_log.h"
#include "platform/url/conformance/url_cases.h"
#include "platform/url/conformance/urlpattern_cases.h"

namespace fs = std::filesystem;
using namespace qv::url::conformance;

namespace {

using Runner = int (*)(const nlohmann::json&, CaseLog&);

// Which runner reads a file, by its name; nullptr for files this program does not know.
Runner runner_for(const std::string& name) {
  if (!name.ends_with(".json")) return nullptr;
  if (name.starts_with("urltestdata")) return run_urltestdata_file;
  if (name.starts_with("toascii") || name.starts_with("IdnaTestV2")) return run_host_file;
  if (name.starts_with("urlpatterntestdata")) return run_urlpattern_file;
  return nullptr;
}

std::string summary(int passed, int failed, int skipped) {
  std::string s = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  if (skipped > 0) s += ", " + std::to_string(skipped) + " skipped";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, skips_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--skips" && i + 1 < argc) {
      skips_path = argv[++i];
    } else if (dir.empty()) {
      dir = arg;
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::cerr << "usage: url_conformance DIR [--skips FILE]\n";
    return 2;
  }

  SkipList skips;
  if (!skips_path.empty()) {
    std::ifstream in(skips_path);
    std::string error;
    if (!in || !skips.load(in, error)) {
      std::cerr << skips_path << ": " << (in ? error : "cannot read") << '\n';
      return 2;
    }
  }

  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && runner_for(name) != nullptr) files.push_back(name);
  }
  if (ec) {
    std::cerr << dir << ": " << ec.message() << '\n';
    return 2;
  }
  std::sort(files.begin(), files.end());

  int passed = 0, failed = 0, skipped = 0;
  std::ostringstream failures;
  std::vector<std::string> lines;
  for (const auto& name : files) {
    CaseLog log(name, skips, failures);
    std::ifstream in(fs::path(dir) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json cases;
    try {
      // The URL API takes scalar-value strings, so a page's lone surrogate reaches the parser as
      // U+FFFD; the data files write such inputs as escapes that a strict JSON reader refuses.
      cases = nlohmann::json::parse(qv::text::json_scan::replace_lone_surrogates(text.str()));
    } catch (const std::exception& e) {
      log.fail("", std::string("cannot read the file: ") + e.what());
    }
    if (cases.is_array()) runner_for(name)(cases, log);
    lines.push_back(name + ": " + summary(log.passed(), log.failed(), log.skipped()));
    passed += log.passed();
    failed += log.failed();
    skipped += log.skipped();
  }
  for (const auto& [file, input] : skips.unused()) {
    std::cerr << "note: skip entry matched no case: " << file << ' ' << json_quoted(input) << '\n';
  }
  std::cout << failures.str();
  for (const auto& line : lines) std::cout << line << '\n';
  std::cout << summary(passed, failed, skipped) << '\n';
  return failed > 0 ? 1 : 0;
}
