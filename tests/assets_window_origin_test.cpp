/*
 * Checks that window_origin turns a parsed URL into its origin text. Scheme and host are
 * lowercased, and a port equal to the scheme's default (443, 80) is dropped while other ports
 * stay. IPv6 brackets are kept, and data: and about: URLs give "null".
 */
#include <gtest/gtest.h>

#include "platform/url/url.h"
#include "shell/assets/asset_protocol.h"

namespace {

TEST(WindowOrigin, FromStartUrl) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"https://app.quillvane.example/beta/?desktop=1", "https://app.quillvane.example"},
      {"https://app.quillvane.example:443/x", "https://app.quillvane.example"},
      {"https://app.quillvane.example:8443/x", "https://app.quillvane.example:8443"},
      {"http://shell.localhost/", "http://shell.localhost"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"HTTPS://APP.Quillvane.EXAMPLE/", "https://app.quillvane.example"},
      {"data:text/html,<p>x</p>", "null"},
      {"about:blank", "null"},
  };
  for (const auto& c : cases) {
    const auto url = qv::url::parse(c.url);
    // A parse failure stops the case before window_origin is reached.
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(qv::shell::assets::window_origin(*url), c.origin) << c.url;
  }
}

}  // namespace
