/*
 * Tests the perfect-hash builder and lookup. Keys built into a layout must each land on their own
 * slot and be found again. Keys never inserted must be rejected. Empty, zero-sized and duplicate
 * input must be handled, and slot arithmetic must wrap at 32 bits. Lookups go through `found`,
 * which pairs `find_slot` with a stored-key comparison in the same way the table uses it.
 */
#include "platform/hash/perfect_hash.h"
#include "platform/hash/perfect_hash_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using qv::hash::build_layout;
using qv::hash::find_slot;

// Looks a key up exactly as the asset table does: slot, then the stored key must match.
bool found(const qv::hash::PerfectHashLayout& layout, const std::vector<std::string>& stored_by_slot,
           const std::string& key) {
  // `find_slot` may return a slot for a key that was never built in, so only the string comparison
  // below rejects such keys; a missing slot short-circuits before `stored_by_slot` is indexed.
  const auto slot = find_slot(layout.hash_key, layout.pairs, static_cast<std::uint32_t>(stored_by_slot.size()), key);
  return slot && stored_by_slot[*slot] == key;
}

TEST(PerfectHash, ManyKeysRoundTrip) {
  // Sizes run from the single-key case up to thousands of keys; multiplying the index by 7919
  // spreads the numbers in the names so the keys do not all share a long common tail.
  for (const std::size_t n : {1u, 2u, 7u, 100u, 1000u, 5000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".js");
    std::string error;
    // All sizes start from the same hash key, and `error` carries the builder's reason into the
    // failure message when no layout comes back.
    const auto layout = build_layout(keys, {.first_hash_key = 0xE207DE9EB6020399ULL}, &error);
    ASSERT_TRUE(layout.has_value()) << n << ": " << error;
    ASSERT_FALSE(layout->pairs.empty());
    std::vector<std::string> by_slot(n);
    std::unordered_set<std::uint32_t> slots;
    // Requiring each slot to be below n and unique makes `slot_of_key` a one-to-one map onto
    // 0..n-1, with no gaps and no shared entries.
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_LT(layout->slot_of_key[i], n);
      ASSERT_TRUE(slots.insert(layout->slot_of_key[i]).second) << "two keys on one entry";
      by_slot[layout->slot_of_key[i]] = keys[i];
    }
    for (const auto& k : keys) EXPECT_TRUE(found(*layout, by_slot, k)) << k;
    // The 2000 outsider names share the directory and extension with the keys, so any lookup that
    // passes here was rejected by the stored-key comparison in `found`.
    for (std::size_t i = 0; i < 2000; ++i) {
      const std::string other = "/assets/other-" + std::to_string(i) + ".js";
      EXPECT_FALSE(found(*layout, by_slot, other)) << other;
    }
  }
}

// With a single key the expected layout is one zero displacement pair, slot 0, and the hash key
// kept exactly as given.
TEST(PerfectHash, OneKeyGetsTheZeroPairAndTheGivenHashKey) {
  const std::vector<std::string> keys = {"/index.html"};
  const auto layout = build_layout(keys, {.first_hash_key = 0xE207DE9EB6020399ULL});
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->hash_key, 0xE207DE9EB6020399ULL);
  EXPECT_EQ(layout->pairs, (std::vector<qv::hash::DisplacementPair>{{0, 0}}));
  EXPECT_EQ(layout->slot_of_key, (std::vector<std::uint32_t>{0}));
}

TEST(PerfectHash, EmptyAndInvalidInputs) {
  // An empty key list is still a valid layout: it has no pairs and the given hash key is passed
  // through unchanged.
  const auto empty = build_layout(std::vector<std::string>{}, {.first_hash_key = 5});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->pairs.empty());
  EXPECT_EQ(empty->hash_key, 5u);
  // No pairs or no entries: nothing can be found, and nothing divides by zero.
  EXPECT_FALSE(find_slot(5, {}, 3, "/x").has_value());
  const qv::hash::DisplacementPair pair{0, 0};
  EXPECT_FALSE(find_slot(5, std::span(&pair, 1), 0, "/x").has_value());

  // "/a" appears at positions 0 and 2, and the error text names that repeated key.
  const std::vector<std::string> dup = {"/a", "/b", "/a"};
  std::string error;
  EXPECT_FALSE(build_layout(dup, {}, &error).has_value());
  EXPECT_EQ(error, "duplicate key: /a");
}

TEST(PerfectHash, SlotArithmeticWrapsIn32Bits) {
  const qv::hash::KeyHashes h{7, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Two pairs are used so that the key's first hash, 7, selects the second pair through 7 % 2 = 1;
  // the wrapped result 5 is then reduced by 1000 entries and stays 5.
  const qv::hash::DisplacementPair pairs[] = {{1, 1}, {0xFFFFFFFFu, 5}};
  // pair 7 % 2 = 1: 5 + 0xFFFFFFFF * 0xFFFFFFFF + 0xFFFFFFFF = 5 + 1 - 1 = 5 (mod 2^32)
  EXPECT_EQ(qv::hash::candidate_slot(h, pairs, 1000), 5u);
}

}  // namespace
