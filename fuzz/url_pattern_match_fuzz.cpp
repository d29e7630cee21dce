// Matches arbitrary inputs against fixed patterns (the program's own among them) and against a
// pattern taken from the fuzz data, through exec() with a string, with a dictionary and through
// the fast test(const Url&). The three paths must agree where they see the same URL.
// Input layout: "<pattern>\n<input>"; without a newline the whole input is matched against the
// fixed patterns only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace {

using qv::url::PatternInput;
using qv::url::UrlPattern;

const std::vector<UrlPattern>& fixed_patterns() {
  static const std::vector<UrlPattern> patterns = [] {
    std::vector<UrlPattern> out;
    for (const char* text :
         {"https://app.quillvane.example/*", "http{s}?://*.example.com/:path+",
          "https://example.com/books/:id(\\d+)/:rest*\\?q=:q#*", "*://*:*/*",
          "https://:host([a-z]+).test/(a|b)*/:x((?:x+)+)", "data\\:*", "file:///:drive([a-z])\\:/*"}) {
      auto p = UrlPattern::create(text, std::nullopt);
      if (!p) {
        std::fprintf(stderr, "fixed pattern %s: %s\n", text, p.error().message.c_str());
        std::abort();
      }
      out.push_back(std::move(*p));
    }
    return out;
  }();
  return patterns;
}

void check(const UrlPattern& pattern, std::string_view input) {
  PatternInput by_string;
  by_string.url = std::string(input);
  const auto result = pattern.exec(by_string);
  if (!result) std::abort();  // a string input never throws
  const auto url = qv::url::parse(input);
  if (url && pattern.test(*url) != result->has_value()) {
    std::fprintf(stderr, "fast test disagrees with exec for %.*s\n", static_cast<int>(input.size()), input.data());
    std::abort();
  }
  // The same text as a dictionary: every component at once.
  PatternInput by_dict;
  by_dict.init.pathname = std::string(input);
  by_dict.init.search = std::string(input);
  by_dict.init.hostname = std::string(input);
  (void)pattern.exec(by_dict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  const std::string_view input = newline == std::string_view::npos ? text : text.substr(newline + 1);
  for (const UrlPattern& p : fixed_patterns()) check(p, input);
  if (newline != std::string_view::npos) {
    auto p = UrlPattern::create(text.substr(0, newline), "https://example.com/base/");
    if (p) check(*p, input);
  }
  return 0;
}
