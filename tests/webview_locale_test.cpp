/*
 * Checks locale_name, which turns the POSIX locale variables into a language tag. LC_ALL is read
 * before LC_MESSAGES, then LANG, and LANGUAGE's first non-empty entry wins unless the chosen
 * locale is C.
 */
#include "platform/webview/locale.h"

#include <gtest/gtest.h>

namespace qv::webview {
namespace {

TEST(LocaleName, FromTheLocaleVariables) {
  struct Case {
    LocaleVariables vars;
    std::string_view want;
  };
  // Codeset and @modifier suffixes are dropped, the region is upper-cased and a four-letter script
  // title-cased. Empty, C, POSIX and unparseable values, a one-letter language among them, give
  // en-US.
  const Case cases[] = {
      {{"", "", "", ""}, "en-US"},
      {{"", "", "", "C.UTF-8"}, "en-US"},
      {{"", "", "", "POSIX"}, "en-US"},
      {{"", "", "", "de_DE.UTF-8"}, "de-DE"},
      {{"", "", "", "de_DE.UTF-8@euro"}, "de-DE"},
      {{"", "", "", "fr"}, "fr"},
      {{"", "", "", "pt_br"}, "pt-BR"},
      {{"", "", "", "zh_hant_tw"}, "zh-Hant-TW"},
      {{"", "", "es_ES.UTF-8", "de_DE.UTF-8"}, "es-ES"},       // LC_MESSAGES before LANG
      {{"", "it_IT", "es_ES.UTF-8", "de_DE.UTF-8"}, "it-IT"},  // LC_ALL before both
      {{"sv:en_GB", "", "", "de_DE.UTF-8"}, "sv"},             // LANGUAGE's first entry wins
      {{":nb_NO:en", "", "", "de_DE.UTF-8"}, "nb-NO"},
      {{"sv", "", "", "C"}, "en-US"},  // LANGUAGE is not read under the C locale
      {{"", "", "", "not a locale"}, "en-US"},
      {{"", "", "", "e_X"}, "en-US"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(locale_name(c.vars), c.want)
        << c.vars.language << "|" << c.vars.lc_all << "|" << c.vars.lc_messages << "|" << c.vars.lang;
}

}  // namespace
}  // namespace qv::webview
