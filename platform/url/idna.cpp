// Domain to ASCII (UTS #46 ToASCII through ICU) with the options the URL parser uses:
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off, CheckBidi and CheckJoiners on,
// nontransitional processing. Rows of the IDNA mapping table newer than ICU's are applied around
// it (idna_update.h).
#include <unicode/uidna.h>

#include <cstdlib>

#include "platform/url/host.h"
#include "platform/url/idna_update.h"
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
    const UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (U_FAILURE(status) || idna == nullptr) std::abort();  // ICU data missing: nothing can work
    return idna;
  }();
  return instance;
}

// ICU's ToASCII, appended to `out`; `errors` receives ICU's error bits.
bool icu_to_ascii(std::string_view domain, std::string& out, std::uint32_t& errors) {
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
    errors = info.errors;
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
}

// ToASCII of a prepared domain. Without stand-ins that is ICU's result. With them, ICU runs on
// both stand-in texts: a label whose two results differ holds stand-ins, so it is decoded, its
// stand-ins (where the two decodings differ) are given back their original code points in order,
// and it is encoded again.
bool to_ascii_with_originals(const idna_update::Prepared& prepared, std::string& out, std::uint32_t& errors) {
  if (prepared.originals.empty()) return icu_to_ascii(prepared.with_stand_in_a, out, errors);
  std::string a, b;
  if (!icu_to_ascii(prepared.with_stand_in_a, a, errors) || !icu_to_ascii(prepared.with_stand_in_b, b, errors)) {
    return false;
  }
  std::size_t next_original = 0;
  std::string_view rest_a = a, rest_b = b;
  while (true) {
    const std::size_t dot_a = rest_a.find('.'), dot_b = rest_b.find('.');
    const std::string_view label_a = rest_a.substr(0, dot_a), label_b = rest_b.substr(0, dot_b);
    if (label_a == label_b) {
      out.append(label_a);
    } else {
      std::u32string decoded_a, decoded_b;
      if (!label_a.starts_with("xn--") || !label_b.starts_with("xn--") ||
          !idna_update::punycode_decode(label_a.substr(4), decoded_a) ||
          !idna_update::punycode_decode(label_b.substr(4), decoded_b) || decoded_a.size() != decoded_b.size()) {
        return false;  // cannot happen: the texts differ only in the stand-ins
      }
      for (std::size_t i = 0; i < decoded_a.size(); ++i) {
        if (decoded_a[i] == decoded_b[i]) continue;
        if (next_original == prepared.originals.size()) return false;
        decoded_a[i] = prepared.originals[next_original++];
      }
      out.append("xn--");
      if (!idna_update::punycode_encode(decoded_a, out)) return false;
    }
    if (dot_a == std::string_view::npos || dot_b == std::string_view::npos) {
      if (dot_a != dot_b) return false;
      break;
    }
    out.push_back('.');
    rest_a.remove_prefix(dot_a + 1);
    rest_b.remove_prefix(dot_b + 1);
  }
  return next_original == prepared.originals.size();
}

// ToASCII under the current mapping table: ICU's, with the rows it lacks applied around it.
bool current_to_ascii(std::string_view domain, std::string& out) {
  auto prepared = idna_update::prepare(domain, /*decode_ace_labels=*/false);
  const std::size_t start = out.size();
  std::uint32_t errors = 0;
  const bool ok = prepared ? to_ascii_with_originals(*prepared, out, errors) : icu_to_ascii(domain, out, errors);
  // ICU rejected an "xn--" label, which may hold a code point only a newer table makes valid:
  // rare enough to decode the labels only now.
  if (ok || (errors & UIDNA_ERROR_INVALID_ACE_LABEL) == 0 || !idna_update::any_pending()) return ok;
  prepared = idna_update::prepare(domain, /*decode_ace_labels=*/true);
  if (!prepared) return false;
  out.resize(start);
  return to_ascii_with_originals(*prepared, out, errors);
}

}  // namespace

// URL Standard, "domain to ascii"
// https://www.unicode.org/reports/tr46/#ToASCII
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
    return (forbidden & tables::kForbiddenDomain) == 0;
  }
  if (!current_to_ascii(domain, out)) {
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
