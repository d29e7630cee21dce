// The UTS #46 IDNA mapping-table rows that are newer than the system ICU, applied around ICU.
//
// Why this exists: the URL Standard's "domain to ASCII" follows the current UTS #46 table (the WPT
// data checks Unicode 15.1 and 17.0 behaviour), while ICU on this platform (Debian 12: ICU 72)
// carries the Unicode 15.0 table. UTS #46 maps each code point on its own, so mapping or dropping
// the changed code points before ICU sees the text gives the newer table's result; code points
// that only became valid are run through ICU as a stand-in of identical properties and put back
// afterwards. Each row names the Unicode version that introduced it and is skipped when ICU's own
// Unicode version already has it: the 15.1 rows can go once ICU 74 is the baseline, the 17.0 rows
// once ICU 78 is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::url::detail::idna_update {

enum class Status : std::uint8_t {
  mapped,   // to `to` (a range maps to the range starting at `to`)
  ignored,  // removed
  valid,    // kept as it is
};

struct Row {
  char32_t first;
  char32_t last;
  Status status;
  char32_t to;  // Status::mapped only
  std::uint8_t since_major;
  std::uint8_t since_minor;
};

// Every row, sorted by code point.
std::span<const Row> rows() noexcept;

// The row covering `cp` that the ICU in use does not apply yet, or nullptr.
const Row* pending_row(char32_t cp) noexcept;

// Whether some row is pending at all; false once ICU has caught up.
bool any_pending() noexcept;

// A domain rewritten for ICU. `with_stand_in_a` is the domain with the pending rows' mapping and
// ignoring applied; every code point that only a pending row makes valid is replaced by stand-in A
// there and by stand-in B in `with_stand_in_b`. `originals` holds those code points in order.
// `with_stand_in_b` is empty when `originals` is.
struct Prepared {
  std::string with_stand_in_a;
  std::string with_stand_in_b;
  std::u32string originals;
};

// The rewrite of `domain` (UTF-8), or nullopt when no pending row touches it. With
// `decode_ace_labels`, an "xn--" label whose Punycode holds a code point that only a pending row
// makes valid is replaced by its decoded form, provided that form is what processing would leave
// unchanged (as UTS #46 requires of a decoded label); other labels are left for ICU to judge.
std::optional<Prepared> prepare(std::string_view domain, bool decode_ace_labels);

// Stand-ins: Han ideographs valid in every ICU, of the same General Category (Lo), Bidi class (L),
// canonical combining class (0) and Joining_Type (U) as the ideographs the rows make valid, and
// NFC-stable without composing with anything, so ICU judges a label with them as it would the
// original.
inline constexpr char32_t kStandInA = 0x4E00;
inline constexpr char32_t kStandInB = 0x4E01;

// RFC 3492 Punycode for one label (without the "xn--" prefix). Both return false on overflow or,
// when decoding, on a character outside the alphabet, a result that is not a Unicode scalar value
// or one of more than 1000 code points (the most ICU encodes in a label).
bool punycode_encode(std::u32string_view label, std::string& out);
bool punycode_decode(std::string_view label, std::u32string& out);

}  // namespace qv::url::detail::idna_update
