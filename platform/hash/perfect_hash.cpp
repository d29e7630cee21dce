/*
 * Derives three 32-bit values per key from one SipHash-1-3-128 digest and maps them, through the
 * displacement pair chosen by g, onto an entry position. find_slot is the lookup entry point, and
 * candidate_slot holds the arithmetic that the builder reuses.
 */
#include "platform/hash/perfect_hash.h"

#include "platform/hash/siphash.h"

namespace qv::hash {

KeyHashes key_hashes(std::uint64_t hash_key, std::string_view key) noexcept {
  SipHasher13_128 hasher(0, hash_key);
  hasher.write_u64_le(key.size());
  hasher.write(key);
  const Hash128 h = hasher.finish();
  // g is the high half of h1, f1 its low half, and f2 the low half of h2; the high half of h2 goes
  // unused.
  return KeyHashes{static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                   static_cast<std::uint32_t>(h.h2)};
}

std::uint32_t candidate_slot(const KeyHashes& h, std::span<const DisplacementPair> pairs,
                             std::uint32_t entry_count) noexcept {
  const DisplacementPair& d = pairs[h.g % pairs.size()];
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps in 32 bits
  return mixed % entry_count;
}

std::optional<std::uint32_t> find_slot(std::uint64_t hash_key, std::span<const DisplacementPair> pairs,
                                       std::uint32_t entry_count, std::string_view key) noexcept {
  if (pairs.empty() || entry_count == 0) return std::nullopt;
  return candidate_slot(key_hashes(hash_key, key), pairs, entry_count);
}

}  // namespace qv::hash
