#pragma once

// Lays out a perfect-hash index at build time (and in tests): displacement
// pairs such that every key lands on its own entry under find_slot().
// Plain optional results keep this usable by every compiler the build uses.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hash/perfect_hash.h"

namespace qv::hash {

// A finished layout: `slot_of_key[i]` is the entry position of the i-th input key.
struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<DisplacementPair> pairs;
  std::vector<std::uint32_t> slot_of_key;
};

struct BuildOptions {
  std::uint64_t first_hash_key = 0;
  std::uint32_t keys_per_pair = 5;  // average bucket size; fewer pairs for larger values
  int max_hash_keys = 64;           // how many hash keys to try before giving up
};

// Chooses displacement pairs (and, only when the first hash key cannot be
// placed, another hash key) so that every key lands on its own entry.
// Keys must be unique. No keys gives no pairs.
// On failure (duplicate keys, or no layout within max_hash_keys) the result
// is empty and `error`, when given, says why.
std::optional<PerfectHashLayout> build_layout(std::span<const std::string> keys, const BuildOptions& options,
                                              std::string* error = nullptr);

}  // namespace qv::hash
