/*
 * Drives the local asset protocol over asset tables built at run time: the request URL is matched
 * to the local origin, its path becomes a key, the table is searched through several lookups, and
 * the reply is typed by extension and contents. A table holding only /index.html shows every path,
 * extension and method falling back to that page. Tables with more keys fix the lookup order,
 * decompression failures and text conversion. The path-to-key and content-type helpers are also
 * checked on their own.
 */
#include "shell/assets/asset_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets_fixture.h"

namespace {

using qv::shell::assets::asset_key_from_path;
using qv::shell::assets::asset_protocol_reply;
using qv::shell::assets::AssetReply;
using qv::shell::assets::AssetRequest;
using qv::shell::assets::content_type_for;
using qv::testing::OwnedAssetTable;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Sent as the request origin; every reply echoes it in access-control-allow-origin.
constexpr std::string_view kOrigin = "https://app.quillvane.example";

// Built once, since every AssetProtocol case compares bodies against it.
const std::string& page() {
  static const std::string p = qv::testing::fallback_page("www.quillvane.example");
  return p;
}

// The table views the owned arrays, so owned must outlive the call.
AssetReply reply_for(const OwnedAssetTable& owned, std::string_view url, std::string_view method = "GET") {
  const auto table = owned.table();
  return asset_protocol_reply(table, AssetRequest{url, method, kOrigin});
}

class AssetProtocol : public ::testing::Test {
 protected:
  std::unique_ptr<OwnedAssetTable> program_ = OwnedAssetTable::from_contents({{"/index.html", page()}});
};

// Only /index.html is stored, so every path is served that page; a known extension, in any case,
// gives the type, otherwise the HTML contents do. Query and fragment are cut first, so
// "/#frag/app.js" is HTML.
TEST_F(AssetProtocol, EveryPathIsServedThePageWithItsType) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"/", "text/html"},
      {"", "text/html"},
      {"/index.html", "text/html"},
      {"/index", "text/html"},
      {"/deep/path/", "text/html"},  // no extension: the HTML test types it
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/notes.txt", "text/plain"},
      {"/X.JS", "text/javascript"},
      {"/favicon.ico", "text/html"},  // typed by the contents
      {"/file.bin", "text/html"},
      {"/photo.png", "text/html"},
      {"/?a=1#b", "text/html"},
      {"/#frag/app.js", "text/html"},
      {"/app.js?x=/y.css", "text/javascript"},
      {"/%69ndex.html", "text/html"},
  };
  for (const auto& c : cases) {
    const AssetReply r = reply_for(*program_, "http://shell.localhost" + c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.reason, "OK");
    EXPECT_EQ(r.headers, (Headers{{"access-control-allow-origin", std::string(kOrigin)}, {"content-type", c.type}}))
        << c.path;
    EXPECT_EQ(r.body, page()) << c.path;
  }
}

// The method is ignored: POST, HEAD, OPTIONS, DELETE and an empty method all get GET's status,
// headers and body.
TEST_F(AssetProtocol, EveryMethodGetsTheSameReply) {
  const AssetReply get = reply_for(*program_, "http://shell.localhost/app.js", "GET");
  for (const char* method : {"POST", "HEAD", "OPTIONS", "DELETE", ""}) {
    const AssetReply r = reply_for(*program_, "http://shell.localhost/app.js", method);
    EXPECT_EQ(r.status, get.status) << method;
    EXPECT_EQ(r.headers, get.headers) << method;
    EXPECT_EQ(r.body, get.body) << method;
  }
}

// Another host or the https scheme is not the local origin, so the path counts as empty and the
// index page is served as HTML.
TEST_F(AssetProtocol, UrlsOutsideTheLocalOriginAreServedAsTheEmptyPath) {
  for (const char* url :
       {"http://shell.other.example/app.js", "http://shell.example/x/y.css", "https://shell.localhost/a.js"}) {
    const AssetReply r = reply_for(*program_, url);
    EXPECT_EQ(r.status, 200) << url;
    EXPECT_EQ(r.headers.at(1).second, "text/html") << url;
    EXPECT_EQ(r.body, page()) << url;
  }
}

// With no displacement pairs nothing is found: the reply is 500 in plain text, naming the decoded
// path without its slashes, or index.html for the root, and content-type comes before the origin
// header.
TEST_F(AssetProtocol, IndexWithoutDisplacementPairsAnswersNotFound) {
  program_->drop_pairs();
  struct Case {
    std::string path, body;
  };
  for (const Case& c : {Case{"/", "asset not found: index.html"}, Case{"/foo", "asset not found: foo"},
                        Case{"/a%20b/", "asset not found: a b"}}) {
    const AssetReply r = reply_for(*program_, "http://shell.localhost" + c.path);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.reason, "Internal Server Error");
    EXPECT_EQ(r.headers,
              (Headers{{"content-type", "text/plain"}, {"access-control-allow-origin", std::string(kOrigin)}}));
    EXPECT_EQ(r.body, c.body);
  }
}

// Lookups run in order: the path itself, with ".html", with "/index.html", then "/index.html"; an
// entry that fails to decompress counts as absent and the next lookup is tried.
TEST(AssetProtocolLookups, LookupOrderAndUndecodableDataMovesOn) {
  const std::string good = qv::testing::brotli_compress("page.html body");
  const std::string cut = qv::testing::brotli_compress("<p>the whole of /page, which is cut short</p>");
  OwnedAssetTable owned({
      {"/index.html", qv::testing::brotli_compress("root index")},
      {"/page", cut.substr(0, cut.size() - 3)},
      {"/page.html", good},
      {"/docs/index.html", qv::testing::brotli_compress("docs index")},
      {"/a b.txt", qv::testing::brotli_compress("spaced")},
      {"/\xEF\xBF\xBD.txt", qv::testing::brotli_compress("replaced")},
      {"/bad.html", qv::testing::brotli_compress("x\xFFy")},
      {"/bad.dat", qv::testing::brotli_compress("x\xFFy")},
  });
  const auto table = owned.table();
  EXPECT_FALSE(table.fetch("/page").has_value());  // cut short: absent, silently

  struct Case {
    std::string path, body;
  };
  // The last case keeps ".." literally once backslashes become slashes, so it matches no key and
  // falls through to the root page.
  const Case cases[] = {
      {"/page", "page.html body"},  // first key does not decode; second lookup serves
      {"/docs", "docs index"},      // third lookup
      {"/docs/", "docs index"},
      {"/nothing/here", "root index"},  // fourth lookup
      {"/a%20b.txt", "spaced"},         // percent-decoded before the lookup
      {"/%FF.txt", "replaced"},         // invalid UTF-8 becomes U+FFFD
      {"/bad.html", "x\xEF\xBF\xBDy"},  // pages go out as UTF-8 text
      {"/bad.dat", "x\xFFy"},           // other contents go out as stored
      {"/a\\b/..\\c/./d", "root index"},
  };
  for (const auto& c : cases) {
    const AssetReply r = asset_protocol_reply(table, AssetRequest{"http://shell.localhost" + c.path, "GET", kOrigin});
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

// Backslashes become slashes, repeated separators, "." segments and a trailing slash are dropped,
// and ".." is kept; a leading "/" is added unless a drive letter or server-and-share prefix begins
// the path, which is then kept as written.
TEST(AssetKeyFromPath, WindowsPathSemantics) {
  struct Case {
    std::string path, key;
  };
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"a\\b//c/./d/", "/a/b/c/d"},
      {"a/../b", "/a/../b"},
      {"..\\..", "/../.."},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
      {"./", "/"},
      {"\\x", "/x"},
      {"C:/x/y", "C:/x/y"},
      {"c:\\x", "c:/x"},
      {"C:x\\y", "C:x/y"},
      {"C:", "C:"},
      {"\\\\server\\share\\x\\y", "\\\\server\\share/x/y"},
      {"//server/share", "//server/share"},
      {"//server/share/", "//server/share/"},
      {"//server", "/server"},  // no share: not a prefix
      {"1:/x", "/1:/x"},        // not a drive letter
  };
  for (const auto& c : cases) EXPECT_EQ(asset_key_from_path(c.path), c.key) << c.path;
}

// Some extensions fix the type whatever the contents (a.txt holding "<html>" stays text/plain);
// for others, such as .ico, .png and .bin, a recognised signature decides first, and the cases
// show each fallback when none is found.
TEST(ContentTypeFor, ExtensionThenContentsThenExtension) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
  struct Case {
    std::string path, contents, type;
  };
  const Case cases[] = {
      {"index.html", "plain", "text/html"},
      {"a.CSS", "<html>", "text/css"},
      {"a.less", "", "text/css"},
      {"a.sass", "", "text/css"},
      {"a.styl", "", "text/css"},
      {"a.csv", "", "text/csv"},
      {"a.mjs", "", "text/javascript"},
      {"a.jsonld", "", "application/ld+json"},
      {"a.txt", "<html>", "text/plain"},
      {"a.json", png, "application/json"},
      {"a.ico", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
      {"a.ico", "plain words", "image/vnd.microsoft.icon"},
      {"a.ico", "<p>x", "text/html"},
      {"a.mp4", "plain words", "video/mp4"},
      {"a.rtf", "plain words", "application/rtf"},
      {"a.bin", "plain words", "application/octet-stream"},
      {"a.BIN", "%PDF-1.7", "application/pdf"},
      {"a.png", png, "image/png"},
      {"a.png", "plain words", "text/html"},
      {"a.unknown", "\xEF\xBB\xBFtext", "text/html"},  // a text/plain sniff counts as none
      {"a.bin", "\xEF\xBB\xBFtext", "application/octet-stream"},
      {"deep/path", "  \r\n<!DOCTYPE html>", "text/html"},
      {"bin", "words", "application/octet-stream"},  // no ".": the whole path is the extension
      {"dir.js/file", "words", "text/html"},
      {"a.xml", "<?xml version=\"1.0\"?>", "text/xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.contents), c.type) << c.path;
}

}  // namespace
