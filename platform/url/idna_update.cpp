#include "platform/url/idna_update.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "platform/text/utf8.h"

namespace qv::url::detail::idna_update {

namespace {

using enum Status;

// What changed in IdnaMappingTable.txt since the Unicode 15.0 table that ICU 72 has:
// - 15.1 dropped the exceptions kept for IDNA2003 compatibility. Code points whose case folding
//   or compatibility decomposition arrived after Unicode 3.2 are now mapped like any other
//   (Palochka, the Georgian capitals, Turned F, Reversed C, five CJK compatibility ideographs
//   whose decomposition was corrected), capital sharp s maps to U+00DF instead of "ss", and the
//   default-ignorable code points IDNA2003 prohibited are now ignored. The bidi controls (U+061C,
//   U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) and the tag characters (U+E0001,
//   U+E0020..U+E007F) stay disallowed.
// - 15.1 added CJK Unified Ideographs Extension I; 17.0 added Extension J. Both are valid.
//   (15.1's new ideographic description characters are disallowed like the older ones, which
//   ICU's "unassigned" already gives.)
constexpr std::array kRows{
    Row{0x004C0, 0x004C0, mapped, 0x004CF, 15, 1},  // Ӏ CYRILLIC LETTER PALOCHKA → ӏ
    Row{0x010A0, 0x010C5, mapped, 0x02D00, 15, 1},  // Ⴀ..Ⴥ GEORGIAN CAPITAL LETTER AN..HOE → ⴀ..ⴥ
    Row{0x0115F, 0x01160, ignored, 0, 15, 1},       // HANGUL CHOSEONG FILLER, JUNGSEONG FILLER
    Row{0x017B4, 0x017B5, ignored, 0, 15, 1},       // KHMER VOWEL INHERENT AQ, AA
    Row{0x0180E, 0x0180E, ignored, 0, 15, 1},       // MONGOLIAN VOWEL SEPARATOR
    Row{0x01E9E, 0x01E9E, mapped, 0x000DF, 15, 1},  // ẞ LATIN CAPITAL LETTER SHARP S → ß
    Row{0x02061, 0x02063, ignored, 0, 15, 1},       // FUNCTION APPLICATION..INVISIBLE SEPARATOR
    Row{0x0206A, 0x0206F, ignored, 0, 15, 1},       // INHIBIT SYMMETRIC SWAPPING..NOMINAL DIGIT SHAPES
    Row{0x02132, 0x02132, mapped, 0x0214E, 15, 1},  // Ⅎ TURNED CAPITAL F → ⅎ
    Row{0x02183, 0x02183, mapped, 0x02184, 15, 1},  // Ↄ ROMAN NUMERAL REVERSED ONE HUNDRED → ↄ
    Row{0x03164, 0x03164, ignored, 0, 15, 1},       // HANGUL FILLER
    Row{0x0FFA0, 0x0FFA0, ignored, 0, 15, 1},       // HALFWIDTH HANGUL FILLER
    Row{0x1D173, 0x1D17A, ignored, 0, 15, 1},       // MUSICAL SYMBOL BEGIN BEAM..END PHRASE
    Row{0x2EBF0, 0x2EE5D, valid, 0, 15, 1},         // CJK Unified Ideographs Extension I
    Row{0x2F868, 0x2F868, mapped, 0x036FC, 15, 1},  // CJK COMPATIBILITY IDEOGRAPH-2F868 → 㛼
    Row{0x2F874, 0x2F874, mapped, 0x05F53, 15, 1},  // CJK COMPATIBILITY IDEOGRAPH-2F874 → 当
    Row{0x2F91F, 0x2F91F, mapped, 0x243AB, 15, 1},  // CJK COMPATIBILITY IDEOGRAPH-2F91F → 𤎫
    Row{0x2F95F, 0x2F95F, mapped, 0x07AEE, 15, 1},  // CJK COMPATIBILITY IDEOGRAPH-2F95F → 竮
    Row{0x2F9BF, 0x2F9BF, mapped, 0x045D7, 15, 1},  // CJK COMPATIBILITY IDEOGRAPH-2F9BF → 䗗
    Row{0x323B0, 0x33479, valid, 0, 17, 0},         // CJK Unified Ideographs Extension J
};

static_assert(
    [] {
      for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].first > kRows[i].last) return false;
        if (i > 0 && kRows[i - 1].last >= kRows[i].first) return false;
      }
      return true;
    }(),
    "rows must be sorted and disjoint");

constexpr char32_t kLowestRow = kRows.front().first;

// ICU's Unicode version as major * 256 + minor, read once.
unsigned icu_unicode_version() noexcept {
  static const unsigned version = [] {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    return static_cast<unsigned>(v[0]) * 256 + v[1];
  }();
  return version;
}

bool is_pending(const Row& row) noexcept {
  return static_cast<unsigned>(row.since_major) * 256 + row.since_minor > icu_unicode_version();
}

// ICU's own UTS #46 mapping and normalisation (disallowed code points become U+FFFD).
const icu::Normalizer2& uts46_normalizer() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getInstance(nullptr, "uts46", UNORM2_COMPOSE, status);
    if (U_FAILURE(status) || n == nullptr) std::abort();  // ICU data missing: nothing can work
    return n;
  }();
  return *instance;
}

using text::append_utf8;

// Calls `f(cp, bytes)` for each code point of `text`; an ill-formed byte comes as cp -1.
template <typename F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    f(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

// Whether a code point of `text` has a pending row; ASCII is skipped bytewise.
bool touches_pending_row(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && pending_row(static_cast<char32_t>(c)) != nullptr) return true;
  }
  return false;
}

bool is_label_separator(UChar32 c) noexcept { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// Builds a Prepared text from pieces.
class Builder {
 public:
  // A code point of the input: the pending rows apply.
  void add_input(UChar32 c, std::string_view bytes) {
    const Row* row = c >= 0 ? pending_row(static_cast<char32_t>(c)) : nullptr;
    if (row == nullptr) {
      a_.append(bytes);
      b_.append(bytes);
      return;
    }
    touched_ = true;
    switch (row->status) {
      case mapped:
        append_utf8(a_, row->to + (static_cast<char32_t>(c) - row->first));
        append_utf8(b_, row->to + (static_cast<char32_t>(c) - row->first));
        break;
      case ignored:
        break;
      case valid:
        add_valid(static_cast<char32_t>(c));
        break;
    }
  }

  // A code point of a decoded "xn--" label: taken as it is, with stand-ins for the newly valid.
  void add_decoded(char32_t cp) {
    const Row* row = pending_row(cp);
    if (row != nullptr && row->status == valid) {
      add_valid(cp);
    } else {
      append_utf8(a_, cp);
      append_utf8(b_, cp);
    }
  }

  void mark_touched() { touched_ = true; }

  std::optional<Prepared> finish() && {
    if (!touched_) return std::nullopt;
    Prepared p{std::move(a_), std::move(b_), std::move(originals_)};
    if (p.originals.empty()) p.with_stand_in_b.clear();
    return p;
  }

 private:
  void add_valid(char32_t cp) {
    append_utf8(a_, kStandInA);
    append_utf8(b_, kStandInB);
    originals_.push_back(cp);
  }

  std::string a_, b_;
  std::u32string originals_;
  bool touched_ = false;
};

// The decoded form of `label` when it is an "xn--" label (after UTS #46 mapping) holding a code
// point that only a pending row makes valid, and that processing would leave unchanged.
std::optional<std::u32string> decode_newly_valid_ace_label(std::string_view label) {
  const icu::Normalizer2& normalizer = uts46_normalizer();
  UErrorCode status = U_ZERO_ERROR;
  std::string folded;
  normalizer.normalize(icu::UnicodeString::fromUTF8(label), status).toUTF8String(folded);
  if (U_FAILURE(status) || !folded.starts_with("xn--")) return std::nullopt;
  if (std::any_of(folded.begin(), folded.end(), [](char c) { return c == '.' || (c & 0x80) != 0; })) {
    return std::nullopt;
  }
  std::u32string decoded;
  if (!punycode_decode(std::string_view(folded).substr(4), decoded)) return std::nullopt;

  icu::UnicodeString with_stand_ins;
  bool newly_valid = false;
  for (char32_t cp : decoded) {
    const Row* row = pending_row(cp);
    const bool stand_in = row != nullptr && row->status == valid;
    newly_valid |= stand_in;
    with_stand_ins.append(static_cast<UChar32>(stand_in ? kStandInA : cp));
  }
  if (!newly_valid) return std::nullopt;
  // A decoded label must already be mapped and normalised; else ICU is left to reject it.
  if (normalizer.normalize(with_stand_ins, status) != with_stand_ins || U_FAILURE(status)) return std::nullopt;
  return decoded;
}

}  // namespace

std::span<const Row> rows() noexcept { return kRows; }

const Row* pending_row(char32_t cp) noexcept {
  if (cp < kLowestRow) return nullptr;
  const auto it =
      std::upper_bound(kRows.begin(), kRows.end(), cp, [](char32_t c, const Row& row) { return c < row.first; });
  if (it == kRows.begin()) return nullptr;
  const Row& row = *std::prev(it);
  return cp <= row.last && is_pending(row) ? &row : nullptr;
}

bool any_pending() noexcept {
  static const bool pending = std::any_of(kRows.begin(), kRows.end(), is_pending);
  return pending;
}

std::optional<Prepared> prepare(std::string_view domain, bool decode_ace_labels) {
  if (!any_pending()) return std::nullopt;
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  if (!decode_ace_labels && !touches_pending_row(domain)) return std::nullopt;  // the usual case
  Builder builder;
  if (!decode_ace_labels) {
    for_each_code_point(domain, [&](UChar32 c, std::string_view bytes) { builder.add_input(c, bytes); });
    return std::move(builder).finish();
  }
  // Label by label, so that an "xn--" label can be swapped for its decoded form.
  std::size_t label_start = 0;
  auto add_label = [&](std::size_t end) {
    const std::string_view label = domain.substr(label_start, end - label_start);
    if (const auto decoded = decode_newly_valid_ace_label(label)) {
      builder.mark_touched();
      for (char32_t cp : *decoded) builder.add_decoded(cp);
    } else {
      for_each_code_point(label, [&](UChar32 c, std::string_view bytes) { builder.add_input(c, bytes); });
    }
  };
  std::size_t offset = 0;
  for_each_code_point(domain, [&](UChar32 c, std::string_view bytes) {
    if (is_label_separator(c)) {
      add_label(offset);
      builder.add_input(c, bytes);
      label_start = offset + bytes.size();
    }
    offset += bytes.size();
  });
  add_label(domain.size());
  return std::move(builder).finish();
}

// RFC 3492, section 5 parameters and section 6 procedures.
namespace {

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();
// ICU refuses to encode a label of more code points, so a longer one fails either way; the cap
// also bounds the cost of inserting into a hostile label.
constexpr std::size_t kMaxDecodedLength = 1000;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  return std::nullopt;
}

}  // namespace

bool punycode_encode(std::u32string_view label, std::string& out) {
  std::uint32_t basic = 0;
  for (char32_t c : label) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
  while (handled < label.size()) {
    char32_t m = 0x10FFFF + 1;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    if ((m - n) > (kMaxInt - delta) / (handled + 1)) return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n && ++delta == 0) return false;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return true;
}

bool punycode_decode(std::string_view label, std::u32string& out) {
  const std::size_t delimiter = label.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (char c : label.substr(0, delimiter)) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
      out.push_back(static_cast<char32_t>(c));
    }
    in = delimiter + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < label.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= label.size()) return false;
      const auto digit = decode_digit(label[in++]);
      if (!digit || *digit > (kMaxInt - i) / w) return false;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMaxInt / (kBase - t)) return false;
      w *= kBase - t;
    }
    const auto length = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxInt - n) return false;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || out.size() >= kMaxDecodedLength) return false;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return true;
}

}  // namespace qv::url::detail::idna_update
