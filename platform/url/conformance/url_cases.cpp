#include "platform/url/conformance/url_cases.h"

#include <string>

#include "platform/url/url.h"

namespace qv::url::conformance {

namespace {

// Compares one getter; appends a description of a difference to `diff`.
void expect(std::string& diff, const char* name, std::string_view actual, const nlohmann::json& expected) {
  // Fields that are absent or not strings are not compared, so a case checks only the getters it
  // lists.
  if (!expected.is_string()) return;
  const auto& want = expected.get_ref<const std::string&>();
  if (actual == want) return;
  diff += std::string(diff.empty() ? "" : "; ") + name + " " + json_quoted(actual) + " != " + json_quoted(want);
}

}  // namespace

int run_urltestdata_file(const nlohmann::json& cases, CaseLog& log) {
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c.value("input", "");
    if (log.skip(input)) continue;
    const bool want_failure = c.value("failure", false);

    // Starts as a failure, so a base that does not parse leaves the case failed without the input
    // being parsed at all.
    std::expected<Url, ParseError> url = std::unexpected(ParseError{"invalid base URL"});
    // A missing or null base means the input is parsed on its own.
    const auto& base_json = c.contains("base") ? c["base"] : nlohmann::json();
    if (base_json.is_string()) {
      // The constructor throws when the base itself does not parse.
      const auto base = parse(base_json.get<std::string>());
      if (base) url = parse(input, &*base);
    } else {
      url = parse(input);
    }

    // For an expected failure only the outcome matters; no getters are compared.
    if (want_failure) {
      if (url) {
        log.fail(input, "parsed as " + json_quoted(url->href()) + ", expected failure");
      } else {
        log.pass();
      }
      continue;
    }
    if (!url) {
      log.fail(input, "failed (" + url.error().message + "), expected " + json_quoted(c.value("href", "")));
      continue;
    }
    std::string diff;
    expect(diff, "href", url->href(), c.value("href", nlohmann::json()));
    expect(diff, "protocol", url->protocol(), c.value("protocol", nlohmann::json()));
    expect(diff, "username", url->username(), c.value("username", nlohmann::json()));
    expect(diff, "password", url->password(), c.value("password", nlohmann::json()));
    expect(diff, "host", url->host(), c.value("host", nlohmann::json()));
    expect(diff, "hostname", url->hostname(), c.value("hostname", nlohmann::json()));
    expect(diff, "port", url->port(), c.value("port", nlohmann::json()));
    expect(diff, "pathname", url->pathname(), c.value("pathname", nlohmann::json()));
    expect(diff, "search", url->search(), c.value("search", nlohmann::json()));
    expect(diff, "hash", url->hash(), c.value("hash", nlohmann::json()));
    expect(diff, "origin", url->origin(), c.value("origin", nlohmann::json()));
    // Reading the serialisation back must give the same URL.
    if (diff.empty()) {
      // Runs only once every getter matched; parsing href again must reproduce the same href.
      const auto again = parse(url->href());
      if (!again || again->href() != url->href()) diff = "href does not parse back to itself";
    }
    if (diff.empty()) {
      log.pass();
    } else {
      log.fail(input, diff);
    }
  }
  return log.failed();
}

int run_host_file(const nlohmann::json& cases, CaseLog& log) {
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // comments
    const std::string input = c.value("input", "");
    // An empty host cannot be expressed through "https://" + input + "/x"; the WPT has no case for it.
    if (input.empty()) continue;
    if (log.skip(input)) continue;
    // The input becomes the host of an otherwise fixed URL, so a parse failure stands for a
    // rejected host.
    const auto url = parse("https://" + input + "/x");
    const auto& output = c.contains("output") ? c["output"] : nlohmann::json();
    if (output.is_null()) {
      if (url) {
        log.fail(input, "parsed with host " + json_quoted(url->host()) + ", expected failure");
      } else {
        log.pass();
      }
      continue;
    }
    const auto want = output.get<std::string>();
    if (!url) {
      log.fail(input, "failed (" + url.error().message + "), expected host " + json_quoted(want));
      continue;
    }
    std::string diff;
    // host and hostname must both equal output, and the fixed path and the full href must come
    // through unchanged.
    expect(diff, "host", url->host(), want);
    expect(diff, "hostname", url->hostname(), want);
    expect(diff, "pathname", url->pathname(), "/x");
    expect(diff, "href", url->href(), "https://" + want + "/x");
    if (diff.empty()) {
      log.pass();
    } else {
      log.fail(input, diff);
    }
  }
  return log.failed();
}

}  // namespace qv::url::conformance
