// urlpatterntestdata.json, run the way WPT's urlpattern.any.js runs it: construction (or the
// expected TypeError), the component pattern strings (explicit, or derived from the constructor
// arguments as the harness derives them), then test() and exec() against expected_match.
#include "platform/url/conformance/urlpattern_cases.h"

#include <array>
#include <map>
#include <optional>
#include <string>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace qv::url::conformance {

namespace {

using nlohmann::json;

// Component names in the same order as the Component enum; kNames[i], member(init, i) and
// result.components[i] all rely on naming the same component.
constexpr std::array<const char*, kComponentCount> kNames = {"protocol", "username", "password", "hostname",
                                                             "port",     "pathname", "search",   "hash"};

// Gives a pointer into init, so callers can read or assign the i-th component with the same index
// as kNames; i must be below kComponentCount.
std::optional<std::string>* member(UrlPatternInit& init, std::size_t i) {
  std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password, &init.hostname,
                                           &init.port,     &init.pathname, &init.search,   &init.hash};
  return members[i];
}

// A URLPatternInit dictionary: the eight components and baseURL; other keys are not members.
UrlPatternInit to_init(const json& dict) {
  // Only string values are copied; a key holding any other type leaves that component unset, as if
  // absent.
  UrlPatternInit init;
  for (std::size_t i = 0; i < kComponentCount; ++i)
    if (dict.contains(kNames[i]) && dict[kNames[i]].is_string()) *member(init, i) = dict[kNames[i]].get<std::string>();
  if (dict.contains("baseURL") && dict["baseURL"].is_string()) init.base_url = dict["baseURL"].get<std::string>();
  return init;
}

// new URLPattern(...pattern), with WebIDL's overload resolution: (input, baseURL, options) or
// (input, options). A dictionary where a string is expected converts to "[object Object]".
std::expected<UrlPattern, PatternError> construct(const json& args) {
  UrlPatternOptions options;
  // Only a boolean ignoreCase is read; any other options value leaves the defaults.
  auto read_options = [&](const json& o) {
    if (o.is_object() && o.contains("ignoreCase") && o["ignoreCase"].is_boolean())
      options.ignore_case = o["ignoreCase"].get<bool>();
  };
  // With no arguments the input acts like an empty dictionary.
  const json input = args.empty() ? json::object() : args[0];
  std::optional<std::string> base;
  // With three arguments the second is always the base, any non-string there becoming that literal
  // text, and the third must be an options dictionary; for example ["/a", {}, {"ignoreCase":
  // true}] gives base "[object Object]" and ignore_case true.
  if (args.size() >= 3) {
    base = args[1].is_string() ? args[1].get<std::string>() : std::string("[object Object]");
    if (!args[2].is_object()) return std::unexpected(PatternError{"options must be a dictionary"});
    read_options(args[2]);
  } else if (args.size() == 2) {
    if (args[1].is_string()) base = args[1].get<std::string>();
    else read_options(args[1]);
  }
  if (input.is_string()) return UrlPattern::create(input.get<std::string>(), base, options);
  // A dictionary input cannot take a separate base; its own baseURL member serves instead.
  if (base) return std::unexpected(PatternError{"a base URL goes with a string input only"});
  return UrlPattern::create(to_init(input), options);
}

PatternInput to_input(const json& args) {
  PatternInput input;
  // Mirrors the test() and exec() argument forms: a string first argument is a URL and anything
  // else is read as a dictionary; only a string second argument becomes the base.
  if (!args.empty() && args[0].is_string()) input.url = args[0].get<std::string>();
  else if (!args.empty()) input.init = to_init(args[0]);
  if (args.size() > 1 && args[1].is_string()) input.base_url = args[1].get<std::string>();
  return input;
}

// The pattern string the harness expects for `component` when expected_obj does not say.
std::string derived_expectation(const json& entry, std::size_t component) {
  const std::string name = kNames[component];
  const json& pattern = entry["pattern"];
  // Checked first: a component listed as exactly empty expects "" whatever the pattern says.
  if (entry.contains("exactly_empty_components")) {
    for (const auto& c : entry["exactly_empty_components"])
      if (c == name) return "";
  }
  const bool dict = !pattern.empty() && pattern[0].is_object();
  // An explicit non-empty string in the dictionary is taken as it stands; an empty one falls
  // through to the rules below.
  if (dict && pattern[0].contains(name) && pattern[0][name].is_string() && !pattern[0][name].get<std::string>().empty())
    return pattern[0][name].get<std::string>();
  // For each component, the components before it in URL order; username and password have none. If
  // the dictionary sets any of them, this component defaults to "*", so {"protocol": "https"}
  // makes pathname "*".
  static const std::map<std::string, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  if (dict) {
    for (const auto& earlier : kEarlier.at(name))
      if (pattern[0].contains(earlier)) return "*";
  }
  std::optional<std::string> base_text;
  // The base comes from the dictionary's baseURL, or else from a string second argument.
  if (dict && pattern[0].contains("baseURL")) base_text = pattern[0]["baseURL"].get<std::string>();
  else if (pattern.size() > 1 && pattern[1].is_string()) base_text = pattern[1].get<std::string>();
  // username and password are never taken from the base.
  if (base_text && name != "username" && name != "password") {
    auto base = qv::url::parse(*base_text);
    if (base) {
      // The cases are kNames indices: 0 protocol, 3 hostname, 4 port, 5 pathname, 6 search, 7
      // hash; a base without a query or fragment gives "".
      switch (component) {
        case 0:
          return std::string(base->scheme());
        case 3:
          return base->hostname();
        case 4:
          return base->port();
        case 5:
          return base->pathname();
        case 6:
          return std::string(base->query().value_or(""));
        case 7:
          return std::string(base->fragment().value_or(""));
        default:
          break;
      }
    }
  }
  // Reached when no rule applies or the base does not parse, so the component matches anything.
  return "*";
}

// Tells an unmatched group ("undefined") apart from one that matched an empty string.
std::string describe(const std::optional<std::string>& s) { return s ? json_quoted(*s) : std::string("undefined"); }

// Compares one component's exec() result with the expectation; returns a description or "".
std::string compare_component(const ComponentResult& actual, const json& expected) {
  // An expectation with no input counts as a mismatch and is reported with the actual input.
  if (!expected.contains("input") || actual.input != expected["input"].get<std::string>())
    return "input " + json_quoted(actual.input);
  // Ordered maps make group order irrelevant, and a JSON null expects an unmatched group, held as
  // nullopt on both sides.
  std::map<std::string, std::optional<std::string>> want, got;
  if (expected.contains("groups")) {
    for (const auto& [k, v] : expected["groups"].items())
      want[k] = v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
  }
  for (const auto& [k, v] : actual.groups) got[k] = v;
  if (want == got) return "";
  // The description lists only the actual groups; the expected ones are in the data file.
  std::string out = "groups {";
  for (const auto& [k, v] : got) out += json_quoted(k) + ":" + describe(v) + " ";
  return out + "}";
}

std::string run_case(const json& entry) {
  const json& args = entry["pattern"];
  // "error" in expected_obj means construction must fail, and nothing else is checked for that
  // case.
  const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
  auto pattern = construct(args);
  if (expect_error) return pattern ? "constructed, expected a TypeError" : "";
  if (!pattern) return "constructor failed: " + pattern.error().message;

  const json expected_obj =
      entry.contains("expected_obj") && entry["expected_obj"].is_object() ? entry["expected_obj"] : json::object();
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    // Each component is checked, taken from expected_obj when it names it and derived otherwise;
    // the first mismatch ends the case.
    const std::string want =
        expected_obj.contains(kNames[i]) ? expected_obj[kNames[i]].get<std::string>() : derived_expectation(entry, i);
    const std::string& got = pattern->component(static_cast<Component>(i));
    if (got != want) return std::string(kNames[i]) + " pattern " + json_quoted(got) + ", expected " + json_quoted(want);
  }
  // Without inputs the case is only about construction.
  if (!entry.contains("inputs")) return "";

  const PatternInput input = to_input(entry["inputs"]);
  const json& expected = entry.contains("expected_match") ? entry["expected_match"] : json();
  // Both calls run before the expectation is read, so a case expecting "error" needs both of them
  // to fail.
  const auto tested = pattern->test(input);
  const auto executed = pattern->exec(input);
  if (expected == "error") {
    return !tested && !executed ? "" : "test()/exec() did not throw";
  }
  // Reports whichever call failed, and test()'s error when both failed.
  if (!tested || !executed) return "test()/exec() threw: " + (tested ? executed.error() : tested.error()).message;
  // Any object as expected_match means a match; null, absent or other values mean no match.
  const bool want_match = expected.is_object();
  if (*tested != want_match) return std::string("test() gave ") + (*tested ? "true" : "false");
  // exec() wraps an optional match in the expected, so whether a match is present must agree with
  // test().
  if (executed->has_value() != want_match) return "exec() disagrees with test()";
  if (!want_match) return "";

  const MatchResult& result = **executed;
  // result.inputs: the arguments as given.
  const json expected_inputs = expected.contains("inputs") ? expected["inputs"] : entry["inputs"];
  json actual_inputs = json::array();
  // Rebuilds the echoed arguments in the data's JSON shape: the URL string or a dictionary of the
  // set components, then the base if one was given.
  if (result.input.url) {
    actual_inputs.push_back(*result.input.url);
    if (result.input.base_url) actual_inputs.push_back(*result.input.base_url);
  } else {
    json dict = json::object();
    UrlPatternInit init = result.input.init;
    for (std::size_t i = 0; i < kComponentCount; ++i)
      if (*member(init, i)) dict[kNames[i]] = **member(init, i);
    actual_inputs.push_back(dict);
    if (result.input.base_url) actual_inputs.push_back(*result.input.base_url);
  }
  if (actual_inputs.size() != expected_inputs.size()) return "exec() inputs length differs";
  for (std::size_t k = 0; k < actual_inputs.size(); ++k) {
    // String entries compare whole. Dictionary entries compare only over the eight component keys,
    // an absent key counting as null, so baseURL and other keys are never compared.
    if (expected_inputs[k].is_string()) {
      if (actual_inputs[k] != expected_inputs[k]) return "exec() inputs differ";
      continue;
    }
    for (const char* name : kNames) {
      const json a = actual_inputs[k].is_object() && actual_inputs[k].contains(name) ? actual_inputs[k][name] : json();
      const json e = expected_inputs[k].contains(name) ? expected_inputs[k][name] : json();
      if (a != e) return std::string("exec() inputs differ in ") + name;
    }
  }
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    json want = expected.contains(kNames[i]) ? expected[kNames[i]] : json();
    // A component the expectation omits must have matched an empty input, with group "0" set to
    // "", or with no groups at all when the component is listed as exactly empty.
    if (want.is_null()) {
      want = {{"input", ""}, {"groups", json::object()}};
      bool exactly_empty = false;
      if (entry.contains("exactly_empty_components"))
        for (const auto& c : entry["exactly_empty_components"]) exactly_empty |= c == kNames[i];
      if (!exactly_empty) want["groups"]["0"] = "";
    }
    const std::string diff = compare_component(result.components[i], want);
    if (!diff.empty()) return std::string("exec() ") + kNames[i] + ": " + diff;
  }
  return "";
}

}  // namespace

int run_urlpattern_file(const nlohmann::json& cases, CaseLog& log) {
  for (const auto& entry : cases) {
    if (!entry.is_object() || !entry.contains("pattern")) continue;  // comments
    // The case's name, as WPT names it.
    const std::string name =
        "Pattern: " + entry["pattern"].dump(-1, ' ', false, json::error_handler_t::replace) + " Inputs: " +
        (entry.contains("inputs") ? entry["inputs"].dump(-1, ' ', false, json::error_handler_t::replace) : "undefined");
    // The skip list is keyed by this name, so an entry must quote the pattern and inputs exactly
    // as this compact dump prints them; the replace handler keeps ill-formed UTF-8 from throwing.
    if (log.skip(name)) continue;
    std::string what;
    // JSON type errors from a malformed entry, such as a non-string where get<std::string> expects
    // one, are caught here and reported as that case's failure, and the file's remaining cases
    // still run.
    try {
      what = run_case(entry);
    } catch (const std::exception& e) {
      what = std::string("malformed case: ") + e.what();
    }
    if (what.empty()) log.pass();
    else log.fail(name, what);
  }
  return log.failed();
}

}  // namespace qv::url::conformance
