// Constructs URL patterns from arbitrary bytes: as a constructor string with and without a base
// URL and ignoreCase, and as a dictionary whose members are cut from the input. A pattern that
// compiles must report pattern strings that compile again to the same strings.
// Input layout: the first byte picks the options, the rest is split at '\n' into fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url_pattern.h"

namespace {

using qv::url::Component;
using qv::url::UrlPattern;
using qv::url::UrlPatternInit;

UrlPatternInit strings_of(const UrlPattern& pattern) {
  UrlPatternInit again;
  // The dictionary's protocol loses one trailing ':', its search one leading '?' and its hash
  // one leading '#': add them so that the strings arrive unchanged.
  again.protocol = pattern.component(Component::protocol) + ":";
  again.username = pattern.component(Component::username);
  again.password = pattern.component(Component::password);
  again.hostname = pattern.component(Component::hostname);
  again.port = pattern.component(Component::port);
  again.pathname = pattern.component(Component::pathname);
  again.search = "?" + pattern.component(Component::search);
  again.hash = "#" + pattern.component(Component::hash);
  return again;
}

// Whether the pattern strings of `input` must compile again. Canonicalisation may shrink fixed
// text (tab and newline vanish, "." segments and "\\" fold, percent-encoding and IDNA rewrite),
// and the standard's pattern string then joins what a removed text kept apart ("*\n*" becomes
// "**"), so only inputs without such text are held to the round trip.
bool round_trip_expected(std::string_view input, bool newline_separates) {
  for (char c : input) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' && newline_separates) continue;
    if (u < 0x21 || u >= 0x7F || c == '.' || c == '%' || c == '\\') return false;
  }
  return true;
}

// The pattern strings a compiled pattern reports must compile again, and (after that first
// normalisation, which may still drop a default port) reach a fixed point.
void check_round_trip(const UrlPattern& pattern, const qv::url::UrlPatternOptions& options) {
  // A hostname of "{[}" is read as an IPv6 pattern and reported as "[", which is too short to be
  // read as one again; as an ordinary hostname "[" is refused (browsers refuse it alike).
  if (pattern.component(Component::hostname) == "[") return;
  auto second = UrlPattern::create(strings_of(pattern), options);
  if (!second) {
    std::fprintf(stderr, "pattern strings do not compile again: %s\n", second.error().message.c_str());
    std::abort();
  }
  auto third = UrlPattern::create(strings_of(*second), options);
  if (!third) std::abort();
  for (int c = 0; c < static_cast<int>(qv::url::kComponentCount); ++c) {
    if (second->component(Component(c)) != third->component(Component(c))) {
      std::fprintf(stderr, "component %d changes on recompilation: \"%s\" -> \"%s\"\n", c,
                   second->component(Component(c)).c_str(), third->component(Component(c)).c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // A newline separates fields, except in a constructor string without a base.
  const bool round_trip = round_trip_expected(rest, (mode & 6) != 0);
  qv::url::UrlPatternOptions options;
  options.ignore_case = (mode & 1) != 0;

  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\n') {
      fields.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }

  if ((mode & 2) == 0) {
    std::optional<std::string_view> base;
    std::string_view input = rest;
    if ((mode & 4) != 0 && fields.size() >= 2) {
      base = fields[0];
      input = rest.substr(fields[0].size() + 1);
    }
    auto pattern = UrlPattern::create(input, base, options);
    if (pattern && round_trip) check_round_trip(*pattern, options);
    (void)qv::url::parse_constructor_string(input);
  } else {
    UrlPatternInit init;
    std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                                             &init.pathname, &init.search,   &init.hash,     &init.base_url};
    for (std::size_t i = 0; i < fields.size() && i < 9; ++i) {
      // A field that starts with "\x01" stays absent, so that defaults are exercised too.
      if (!fields[i].empty() && fields[i][0] == '\x01') continue;
      if (i == 8 && (mode & 4) == 0) continue;
      *members[i] = std::string(fields[i]);
    }
    auto pattern = UrlPattern::create(init, options);
    if (pattern && round_trip) check_round_trip(*pattern, options);
  }
  return 0;
}
