#pragma once

#include <string>
#include <string_view>

namespace qv::webview {

// The values of the locale variables, as the environment holds them (empty when unset).
struct LocaleVariables {
  std::string_view language;     // LANGUAGE: a colon-separated list of preferences
  std::string_view lc_all;       // LC_ALL
  std::string_view lc_messages;  // LC_MESSAGES
  std::string_view lang;         // LANG
};

// The user's interface language as a locale name for the engine ("en-US", "de-DE", "fr"):
// the first non-empty of LC_ALL, LC_MESSAGES and LANG picks the locale; when that is set and
// is not "C"/"POSIX", the first entry of LANGUAGE, when given, takes precedence (as gettext
// reads them). Codeset and modifier are dropped, "_" becomes "-", the language is written in
// lower case, a four-letter script in title case, a region in upper case. "en-US" when
// nothing usable is set.
std::string locale_name(const LocaleVariables& vars);

// locale_name of this process's environment.
std::string user_interface_language();

}  // namespace qv::webview
