/*
 * Exercises AssetTable over storage built by the fixture's OwnedAssetTable, where from_contents
 * stores plain contents in encoded form and the constructor takes stored bytes as they are.
 * fetch() finds a key through the displacement pairs and decodes its stored bytes on every call.
 * It gives no value for misses, damaged data or a table without pairs. list() hands back the
 * stored bytes in table order, and page_hashes() joins the global hashes with a page's own.
 */
#include "shell/assets/asset_table.h"

#include <gtest/gtest.h>

#include <string>

#include "assets_fixture.h"

namespace {

using qv::shell::PageHash;
using qv::shell::PageHashKind;
using qv::shell::assets::AssetTable;
using qv::testing::OwnedAssetTable;

TEST(AssetTable, FetchDecodesEveryCallAndMissesAreAbsent) {
  const std::string big(100000, 'q');  // decodes through many 4096-byte rounds
  const auto owned = OwnedAssetTable::from_contents({{"/index.html", "<p>hi</p>"}, {"/big.bin", big}});
  const AssetTable table = owned->table();
  EXPECT_EQ(table.fetch("/index.html"), "<p>hi</p>");
  // A second fetch gives the same text, because decoding does not consume the stored entry.
  EXPECT_EQ(table.fetch("/index.html"), "<p>hi</p>");
  EXPECT_EQ(table.fetch("/big.bin"), big);
  EXPECT_FALSE(table.fetch("/index.htmm").has_value());  // same length, different bytes
  // Keys match byte for byte, so case, the leading slash and emptiness all count.
  EXPECT_FALSE(table.fetch("/INDEX.HTML").has_value());
  EXPECT_FALSE(table.fetch("index.html").has_value());
  EXPECT_FALSE(table.fetch("").has_value());
}

TEST(AssetTable, DamagedStoredDataIsAbsent) {
  const std::string good = qv::testing::brotli_compress("<!doctype html><p>some page text that is long enough</p>");
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x5A;
  OwnedAssetTable owned({
      {"/cut", good.substr(0, good.size() - 1)},
      {"/half", good.substr(0, good.size() / 2)},
      {"/empty", ""},
      {"/garbage", "\xFF\xFF\xFF\xFF"},
      {"/good", good},
  });
  const AssetTable table = owned.table();
  // Truncated, halved, empty and non-compressed data all give no value rather than partial text.
  for (const char* key : {"/cut", "/half", "/empty", "/garbage"}) EXPECT_FALSE(table.fetch(key).has_value()) << key;
  EXPECT_TRUE(table.fetch("/good").has_value());
  // A flipped byte may still decode, so the test requires only a changed result when it does.
  const auto maybe = qv::shell::assets::brotli_decode(flipped, 0);
  if (maybe) {
    EXPECT_NE(*maybe, "<!doctype html><p>some page text that is long enough</p>");
  }
}

TEST(AssetTable, NoDisplacementPairsFindsNothing) {
  auto owned = OwnedAssetTable::from_contents({{"/index.html", "x"}});
  // With the pairs gone, even a stored key is not found.
  owned->drop_pairs();
  EXPECT_FALSE(owned->table().fetch("/index.html").has_value());
}

TEST(AssetTable, ListIsTableOrderAsStored) {
  OwnedAssetTable owned({{"/a", "stored-a"}, {"/b", "stored-b"}, {"/c", "stored-c"}});
  const AssetTable table = owned.table();
  const auto listed = table.list();
  ASSERT_EQ(listed.size(), 3u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].first, table.assets().entries[i].key);
    // Listed bytes are the stored ones, not decoded: /a lists stored-a.
    EXPECT_EQ(listed[i].second, "stored-" + std::string(listed[i].first.substr(1)));
  }
}

TEST(AssetTable, PageHashesAreGlobalThenThePagesOwn) {
  static constexpr PageHash kGlobal[] = {{PageHashKind::Script, "'sha256-global'"}};
  static constexpr PageHash kPage[] = {{PageHashKind::Style, "'sha256-style'"},
                                       {PageHashKind::Script, "'sha256-script'"}};
  static constexpr qv::shell::assets::IndexEntry<std::span<const PageHash>> kEntries[] = {{"/index.html", kPage}};
  static constexpr qv::hash::DisplacementPair kPairs[] = {{0, 0}};
  // The empty first argument leaves no stored assets, while the index still knows /index.html for
  // its hashes.
  const AssetTable table({}, kGlobal, {kPairs, kEntries, 1});
  // Global hashes come first, then the page's own in their order.
  EXPECT_EQ(table.page_hashes("/index.html"), (std::vector<PageHash>{kGlobal[0], kPage[0], kPage[1]}));
  EXPECT_EQ(table.page_hashes("/other.html"), (std::vector<PageHash>{kGlobal[0]}));
  EXPECT_TRUE(table.list().empty());
  EXPECT_FALSE(table.fetch("/index.html").has_value());
}

}  // namespace
