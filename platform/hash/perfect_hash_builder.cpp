/*
 * Searches for a hash-and-displace layout. Keys are hashed once per hash key and grouped into
 * buckets by g, and the buckets are placed largest first. For each bucket, displacement pairs are
 * scanned until all of its keys land on unused, mutually distinct slots. When some bucket cannot
 * be placed, build_layout takes the next hash key from a splitmix64 step and retries, up to
 * max_hash_keys times.
 */
#include "platform/hash/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace qv::hash {

namespace {

// Next hash key to try when a layout cannot be found (splitmix64 step).
std::uint64_t next_hash_key(std::uint64_t k) noexcept {
  k += 0x9E3779B97F4A7C15ULL;
  k = (k ^ (k >> 30)) * 0xBF58476D1CE4E5B9ULL;
  k = (k ^ (k >> 27)) * 0x94D049BB133111EBULL;
  return k ^ (k >> 31);
}

// Places every bucket, largest first, trying displacement pairs in order
// (d1 slow, d2 fast) until all of a bucket's keys fall on free, distinct slots.
std::optional<PerfectHashLayout> try_layout(std::span<const std::string> keys, std::uint64_t hash_key,
                                            std::uint32_t pair_count) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(key_hashes(hash_key, k));

  std::vector<std::vector<std::uint32_t>> buckets(pair_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].g % pair_count].push_back(i);
  std::vector<std::uint32_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0u);
  // stable_sort keeps buckets of equal size in index order, so the same keys and hash key always
  // give the same layout.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout;
  layout.hash_key = hash_key;
  layout.pairs.assign(pair_count, DisplacementPair{});
  layout.slot_of_key.assign(n, 0);
  std::vector<bool> taken(n, false);
  // Generation marks make "tried in this attempt" cheap to reset.
  std::vector<std::uint64_t> tried_in(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::uint32_t> slots;

  for (const std::uint32_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) break;  // sorted: the rest are empty too
    bool placed = false;
    // Up to n * n pairs are tried per bucket, with d1 and d2 each in [0, n), where n is the entry
    // count.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        slots.clear();
        bool fits = true;
        // The lookup's own arithmetic, so that the layout and find_slot cannot disagree.
        const DisplacementPair pair{d1, d2};
        for (const std::uint32_t k : bucket) {
          const std::uint32_t slot = candidate_slot(hashes[k], std::span(&pair, 1), n);
          // A pair is rejected by a slot that an earlier bucket already owns, or by one that this
          // bucket reaches twice under the same pair.
          if (taken[slot] || tried_in[slot] == generation) {
            fits = false;
            break;
          }
          tried_in[slot] = generation;
          slots.push_back(slot);
        }
        // Slots are committed only after the whole bucket fits, so a rejected pair leaves taken
        // unchanged.
        if (!fits) continue;
        layout.pairs[b] = pair;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
          taken[slots[i]] = true;
          layout.slot_of_key[bucket[i]] = slots[i];
        }
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::optional<PerfectHashLayout> build_layout(std::span<const std::string> keys, const BuildOptions& options,
                                              std::string* error) {
  auto fail = [&](std::string why) -> std::optional<PerfectHashLayout> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // With no keys the layout is empty but keeps the first hash key, and find_slot returns nothing
  // against it.
  if (keys.empty()) return PerfectHashLayout{options.first_hash_key, {}, {}};
  if (keys.size() > 0xFFFFFFFFu) return fail("too many keys for a 32-bit index");
  std::unordered_set<std::string_view> seen;
  for (const auto& k : keys) {
    if (!seen.insert(k).second) return fail("duplicate key: " + k);
  }
  // A keys_per_pair of 0 is treated as 1; for example, 12 keys at 5 per pair give (12 + 4) / 5 = 3
  // pairs.
  const std::uint32_t per_pair = std::max<std::uint32_t>(1, options.keys_per_pair);
  const auto pair_count = static_cast<std::uint32_t>((keys.size() + per_pair - 1) / per_pair);
  std::uint64_t hash_key = options.first_hash_key;
  for (int attempt = 0; attempt < options.max_hash_keys; ++attempt) {
    if (auto layout = try_layout(keys, hash_key, pair_count)) return layout;
    hash_key = next_hash_key(hash_key);
  }
  return fail("no perfect-hash layout found for the keys");
}

}  // namespace qv::hash
