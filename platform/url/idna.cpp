// Domain to ASCII (UTS #46 ToASCII through ICU) with the options the URL parser uses:
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off, CheckBidi and CheckJoiners on,
// nontransitional processing.
#include <unicode/uidna.h>

#include <cstdlib>

#include "platform/url/host.h"
#include "platform/url/utf8.h"

namespace qv::url::detail {

namespace {

// ICU reports these even though the options above switch the checks off.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One immutable ICU object for the process; ICU allows concurrent use of a UIDNA.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                        &status);
    if (U_FAILURE(status) || idna == nullptr) std::abort();  // ICU data missing: nothing can work
    return idna;
  }();
  return instance;
}

bool icu_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  std::size_t capacity = domain.size() * 2 + 16;
  while (true) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data() + start, static_cast<int32_t>(capacity), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<std::size_t>(length) + 1;
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  const std::size_t start = out.size();
  if (is_ascii(domain)) {
    // An ASCII domain is only lower-cased: its "xn--" labels are not checked (WPT urltestdata,
    // "Domain is ASCII, but a label is invalid IDNA").
    if (domain.empty()) return false;
    out.resize(start + domain.size());
    char* dest = out.data() + start;
    std::uint8_t forbidden = 0;
    for (char c : domain) {
      const auto b = static_cast<unsigned char>(c);
      forbidden |= tables::kHostCodePoints[b];
      *dest++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    return (forbidden & 2) == 0;
  }
  if (!icu_to_ascii(domain, out)) {
    return false;
  }
  const std::string_view result = std::string_view(out).substr(start);
  if (result.empty()) return false;
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace qv::url::detail
