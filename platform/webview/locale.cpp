/*
 * Turns the POSIX locale variables into the locale name the engine is given.
 * user_interface_language reads them from the process environment, and locale_name picks LC_ALL,
 * then LC_MESSAGES, then LANG and rewrites that with convert; only when it converts does the first
 * usable LANGUAGE entry take over. When nothing converts, the result is "en-US".
 */
#include "platform/webview/locale.h"

#include <cstdlib>

namespace qv::webview {
namespace {

constexpr std::string_view kDefault = "en-US";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "de_DE.UTF-8@euro" -> "de-DE"; empty when the text is not a locale name.
std::string convert(std::string_view posix) {
  // Codeset and modifier are cut before any checks, so "C.UTF-8" is still taken for "C" and gives
  // no name.
  posix = posix.substr(0, posix.find_first_of(".@"));
  if (posix.empty() || posix == "C" || posix == "POSIX") return {};
  std::string out;
  std::size_t index = 0;
  std::size_t start = 0;
  // The "<=" runs one more pass after a trailing separator: "de_" then yields an empty part and is
  // rejected rather than becoming "de".
  while (start <= posix.size()) {
    std::size_t end = posix.find_first_of("_-", start);
    if (end == std::string_view::npos) end = posix.size();
    std::string_view part = posix.substr(start, end - start);
    if (part.empty()) return {};
    for (char c : part)
      if (!is_alnum(c)) return {};
    if (index == 0) {
      if (part.size() < 2 || part.size() > 3) return {};
      for (char c : part) {
        if (!is_alpha(c)) return {};
        out.push_back(lower(c));
      }
    } else {
      out.push_back('-');
      // A four-letter part starting with a letter is a script, so "sr_latn_rs" gives "sr-Latn-RS";
      // any other part is upper-cased, and digits such as "419" pass through unchanged.
      if (part.size() == 4 && is_alpha(part[0])) {
        out.push_back(upper(part[0]));
        for (char c : part.substr(1)) out.push_back(lower(c));
      } else {
        for (char c : part) out.push_back(upper(c));
      }
    }
    ++index;
    start = end + 1;
  }
  return out;
}

// Skips empty entries, so "::fr:de" gives "fr"; an empty list or one made only of colons gives an
// empty view.
std::string_view first_entry(std::string_view list) {
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    std::string_view entry = list.substr(0, colon);
    if (!entry.empty()) return entry;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return {};
}

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string locale_name(const LocaleVariables& vars) {
  std::string_view locale = !vars.lc_all.empty()        ? vars.lc_all
                            : !vars.lc_messages.empty() ? vars.lc_messages
                                                        : vars.lang;
  std::string from_locale = convert(locale);
  if (!from_locale.empty()) {
    // An unusable LANGUAGE entry converts to empty and leaves the locale's own name in place.
    std::string preferred = convert(first_entry(vars.language));
    return preferred.empty() ? from_locale : preferred;
  }
  return std::string(kDefault);
}

std::string user_interface_language() {
  return locale_name({env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG")});
}

}  // namespace qv::webview
