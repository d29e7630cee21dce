#pragma once

// The embedded asset table: asset keys to Brotli-compressed contents under a
// perfect-hash index, plus content-security hash tables. Everything it refers
// to is constant data that lives for the whole run; the table never frees it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hash/perfect_hash.h"
#include "shell/types/asset_provider.h"

namespace qv::shell::assets {

template <class Value>
struct IndexEntry {
  std::string_view key;  // UTF-8, as asset_key_from_path makes it
  Value value;
};

// Displacement pairs chosen at build time so that every stored key lands on
// its own entry; the hash key is SipHash's second key (the first is 0).
template <class Value>
struct PerfectHashIndex {
  std::span<const qv::hash::DisplacementPair> pairs;
  std::span<const IndexEntry<Value>> entries;
  std::uint64_t hash_key = 0;

  // The entry stored under exactly `key`, or nullptr. A miss allocates nothing.
  const IndexEntry<Value>* find(std::string_view key) const noexcept {
    const auto slot = qv::hash::find_slot(hash_key, pairs, static_cast<std::uint32_t>(entries.size()), key);
    if (!slot) return nullptr;
    const IndexEntry<Value>& entry = entries[*slot];
    return entry.key == key ? &entry : nullptr;
  }
};

using AssetIndex = PerfectHashIndex<std::string_view>;              // key -> Brotli bytes
using PageHashIndex = PerfectHashIndex<std::span<const PageHash>>;  // key -> page's hashes

class AssetTable final : public AssetProvider {
 public:
  AssetTable(AssetIndex assets, std::span<const PageHash> global_hashes, PageHashIndex page_hash_index) noexcept
      : assets_(assets), global_hashes_(global_hashes), page_hash_index_(page_hash_index) {}

  void prepare(app::App& application) override;
  std::optional<std::string> fetch(std::string_view key) const override;
  std::vector<StoredAsset> list() const override;
  std::vector<PageHash> page_hashes(std::string_view key) const override;

  const AssetIndex& assets() const noexcept { return assets_; }

 private:
  AssetIndex assets_;
  std::span<const PageHash> global_hashes_;
  PageHashIndex page_hash_index_;
};

// Decodes one complete Brotli stream (RFC 7932) through two 4096-byte work
// buffers into a buffer first sized `size_hint`; absent on any decoding
// failure, including input that ends before the stream's last meta-block.
std::optional<std::string> brotli_decode(std::string_view stored, std::size_t size_hint);

}  // namespace qv::shell::assets
