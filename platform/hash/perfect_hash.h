#pragma once

// A hash-and-displace perfect-hash index over text keys, keyed by
// SipHash-1-3-128: the lookup side, tiny and allocation-free. The tables are
// laid out at build time by perfect_hash_builder.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::hash {

struct DisplacementPair {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
  friend bool operator==(const DisplacementPair&, const DisplacementPair&) = default;
};

// The three values the index derives from one key: g picks the displacement
// pair, f1 and f2 place the key with it.
struct KeyHashes {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

// SipHash-1-3-128 with k0 = 0 and k1 = hash_key over the key's length as
// 8 little-endian bytes followed by the key's bytes.
KeyHashes key_hashes(std::uint64_t hash_key, std::string_view key) noexcept;

// The entry a key with these hashes would occupy: pair at g mod pairs, then
// (d2 + f1 * d1 + f2) mod entry_count in wrapping 32-bit arithmetic.
// Requires a non-empty `pairs` and a non-zero `entry_count`.
std::uint32_t candidate_slot(const KeyHashes& h, std::span<const DisplacementPair> pairs,
                             std::uint32_t entry_count) noexcept;

// The slot whose key must be compared with `key`, or nothing when the index
// cannot hold it (no pairs or no entries: nothing is hashed then).
std::optional<std::uint32_t> find_slot(std::uint64_t hash_key, std::span<const DisplacementPair> pairs,
                                       std::uint32_t entry_count, std::string_view key) noexcept;

}  // namespace qv::hash
