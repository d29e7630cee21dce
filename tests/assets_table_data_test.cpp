// The program's own generated table.
#include <gtest/gtest.h>

#include "assets_fixture.h"
#include "config/assets.h"
#include "config/hosts.h"
#include "shell/assets/asset_protocol.h"

namespace {

TEST(ProgramAssetTable, HoldsTheFallbackPage) {
  const auto table = qv::config::make_asset_table();
  const std::string expected = qv::testing::fallback_page(qv::config::kSecondRemoteHost);
  EXPECT_EQ(expected.size(), 236 + qv::config::kSecondRemoteHost.size());
  EXPECT_EQ(table.fetch("/index.html"), expected);

  const auto listed = table.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "/index.html");
  // list() yields the stored compressed bytes, so decoding them must give the same page that
  // fetch() returns.
  EXPECT_EQ(qv::shell::assets::brotli_decode(listed[0].second, 0), expected);

  EXPECT_EQ(table.assets().pairs.size(), 1u);
  // The one-entry table carries a single displacement pair, {0, 0}.
  EXPECT_EQ(table.assets().pairs[0], (qv::hash::DisplacementPair{0, 0}));
  EXPECT_EQ(table.assets().hash_key, 0xE207DE9EB6020399ULL);
  EXPECT_TRUE(table.page_hashes("/index.html").empty());
  // A key differing only in its last byte is absent, not matched to the page.
  EXPECT_FALSE(table.fetch("/index.htmx").has_value());
}

TEST(ProgramAssetTable, PageIsExactBytesAndPassesTheHtmlTest) {
  const std::string page = *qv::config::make_asset_table().fetch("/index.html");
  EXPECT_TRUE(page.starts_with("<!doctype html>\r\n<meta charset=\"utf-8\">\r\n"));
  EXPECT_NE(page.find("content=\"0;url=https://www.quillvane.example/beta/?desktop=1\">\r\n"), std::string::npos);
  EXPECT_TRUE(page.ends_with("Opening Quillvane\xE2\x80\xA6</p>\r\n"));
  EXPECT_EQ(page.size(), 257u);  // with the host "www.quillvane.example"
  // The path has no extension, yet the page is typed text/html.
  EXPECT_EQ(qv::shell::assets::content_type_for("deep/path", page), "text/html");
}

TEST(ProgramAssetTable, RootRequestIsServed) {
  const auto table = qv::config::make_asset_table();
  // A GET for the root URL is answered 200 with the index page.
  const auto reply = qv::shell::assets::asset_protocol_reply(
      table, {"http://shell.localhost/", "GET", "https://app.quillvane.example"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, qv::testing::fallback_page(qv::config::kSecondRemoteHost));
}

}  // namespace
