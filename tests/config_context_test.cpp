// The built context: its parts, the main window, and every call the permission table decides.
#include <gtest/gtest.h>

#include "config/context.h"
#include "config/hosts.h"
#include "shell/assets/asset_table.h"

namespace qv::embedded {
extern const std::string_view global_api_js;
}

namespace qv::config {
namespace {

using shell::AppContext;
using shell::acl::CallOrigin;
using shell::acl::RemoteOriginPattern;

// The shell's asset table with nothing stored in it.
std::unique_ptr<shell::assets::AssetTable> no_assets() {
  return std::make_unique<shell::assets::AssetTable>(shell::assets::AssetIndex{}, std::span<const shell::PageHash>{},
                                                     shell::assets::PageHashIndex{});
}

std::optional<shell::IconImage> no_icon() { return std::nullopt; }
std::optional<shell::IconImage> tiny_icon() { return shell::IconImage{std::vector<std::uint8_t>(2 * 2 * 4, 7), 2, 2}; }

const AppContext& context() {
  static const AppContext built = build_context(no_assets(), &no_icon);
  return built;
}

TEST(ConfigContext, WithoutAnIconTheContextIsStillComplete) {
  const AppContext& c = context();
  EXPECT_FALSE(c.default_window_icon);
  EXPECT_FALSE(c.app_icon);
  EXPECT_EQ(c.product.name, "Quillvane");
  EXPECT_EQ(c.permissions.allowed.size(), 102u);
  EXPECT_TRUE(c.permissions.denied.empty());
  EXPECT_EQ(c.permissions.manifests.size(), 11u);
  EXPECT_TRUE(c.permissions.has_own_manifest);
  EXPECT_EQ(c.pattern, shell::PagePattern::brownfield);
}

TEST(ConfigContext, TakesOverTheAssetsAndTheIcon) {
  auto assets = no_assets();
  const auto* provider = assets.get();
  const AppContext c = build_context(std::move(assets), &tiny_icon);
  EXPECT_EQ(c.assets.get(), provider);
  ASSERT_TRUE(c.default_window_icon);
  EXPECT_EQ(c.default_window_icon->width, 2u);
  EXPECT_EQ(c.default_window_icon->pixels.size(), 16u);
}

TEST(ConfigContext, GlobalScriptListHoldsTheGlobalApi) {
  ASSERT_TRUE(context().global_scripts);
  ASSERT_EQ(context().global_scripts->size(), 1u);
  EXPECT_EQ((*context().global_scripts)[0].data(), embedded::global_api_js.data());
  EXPECT_TRUE(context().config.app.with_global_api);
}

TEST(ConfigContext, ConfigurationAndProduct) {
  const auto& config = context().config;
  EXPECT_EQ(config.product_name, "Quillvane");
  EXPECT_EQ(config.version, "0.4.0");
  EXPECT_EQ(config.identifier, "app.quillvane.desktop");
  EXPECT_FALSE(config.app.security.csp);
  EXPECT_FALSE(config.app.security.dev_csp);
  EXPECT_FALSE(config.app.security.freeze_prototype);
  ASSERT_TRUE(config.build.frontend);
  EXPECT_EQ(std::get<std::filesystem::path>(*config.build.frontend), "../dist");
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::filesystem::path>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_NE(config.bundle.webview_install_mode, shell::WebViewInstallMode::fixed_runtime);
  EXPECT_TRUE(config.plugins.empty());

  const auto& product = context().product;
  EXPECT_EQ(product.version, (text::SemVer{0, 4, 0, "", ""}));
  EXPECT_EQ(text::to_string(product.version), config.version);
  EXPECT_EQ(product.description, "Quillvane desktop app");
  EXPECT_EQ(product.package_name, "quillvane");
  EXPECT_EQ(product.authors, "");
}

TEST(ConfigContext, TheOneMainWindow) {
  ASSERT_EQ(context().config.app.windows.size(), 1u);
  const shell::WindowSpec& w = context().config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.label, shell::WindowSpec{}.label);  // the shell's default label
  const auto* start = std::get_if<url::Url>(&w.url);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->href(), "https://app.quillvane.example/beta/?desktop=1");
  EXPECT_EQ(start->scheme(), "https");
  EXPECT_EQ(start->hostname(), kRemoteHost);
  EXPECT_EQ(start->pathname(), "/beta/");
  EXPECT_EQ(start->query(), "desktop=1");
  EXPECT_FALSE(start->port_number());
  EXPECT_FALSE(start->fragment());
  EXPECT_EQ(start->username(), "");
  EXPECT_EQ(w.title, "Quillvane");
  EXPECT_TRUE(w.created_at_start);
  EXPECT_TRUE(w.centered);
  EXPECT_FALSE(w.decorations);
  EXPECT_EQ(w.width, 1320);
  EXPECT_EQ(w.height, 840);
  EXPECT_EQ(w.min_width, 380);
  EXPECT_EQ(w.min_height, 500);
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.prevent_overflow);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.shadow);
  EXPECT_TRUE(w.visible && w.focused && w.focusable && w.file_drop);
  EXPECT_FALSE(w.transparent || w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom ||
               w.skip_taskbar || w.private_browsing || w.secure_local_scheme);
  EXPECT_FALSE(w.data_directory || w.proxy_url || w.additional_browser_args || w.devtools);
}

// ---- Every origin case the table decides, through the permission rule.

const shell::acl::LocalOriginRule kLocalRule{"http", "shell.localhost", {}};

struct Call {
  std::string_view command;
  std::string_view caller;
  std::string_view window = "main";
};

std::expected<shell::acl::Permitted, std::string> check(const Call& call) {
  auto url = url::parse(call.caller);
  EXPECT_TRUE(url.has_value()) << call.caller;
  const CallOrigin origin = shell::acl::classify_origin(*url, kLocalRule);
  return shell::acl::check_permission(context().permissions, call.command, origin, call.window, call.window);
}

TEST(ConfigPermissionRule, RemoteHostOverHttpsIsGrantedOnAnyPath) {
  for (std::string_view href : {"https://app.quillvane.example/", "https://app.quillvane.example/beta/?desktop=1",
                                "https://app.quillvane.example/a/b#section", "https://app.quillvane.example:443/x?y=1",
                                "https://user:secret@app.quillvane.example/", "https://APP.quillvane.example/"}) {
    SCOPED_TRACE(href);
    auto permitted = check({"apple", href});
    ASSERT_TRUE(permitted.has_value()) << permitted.error();
    ASSERT_TRUE(permitted->grants);
    ASSERT_EQ(permitted->grants->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RemoteOriginPattern>((*permitted->grants)[0].origin));
  }
}

TEST(ConfigPermissionRule, OtherOriginsAreRefused) {
  for (std::string_view href :
       {"http://app.quillvane.example/", "https://app.quillvane.example:8443/", "http://app.quillvane.example:443/",
        "https://sub.app.quillvane.example/", "https://www.quillvane.example/beta/?desktop=1",
        "https://app.quillvane.example.evil/", "http://shell.localhost:8080/", "file:///index.html"}) {
    SCOPED_TRACE(href);
    auto refused = check({"apple", href});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Command apple not allowed by ACL");
  }
}

TEST(ConfigPermissionRule, LocalPageOriginCarriesTheLocalGrant) {
  auto permitted = check({"apple", "http://shell.localhost/index.html"});
  ASSERT_TRUE(permitted.has_value());
  ASSERT_EQ(permitted->grants->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<shell::acl::LocalOrigin>((*permitted->grants)[0].origin));
}

TEST(ConfigPermissionRule, EveryTableKeyFromBothOriginsInMain) {
  for (const auto& [key, grants] : context().permissions.allowed) {
    for (std::string_view href : {"http://shell.localhost/", "https://app.quillvane.example/p"}) {
      SCOPED_TRACE(key + " from " + std::string(href));
      auto permitted = check({key, href});
      ASSERT_TRUE(permitted.has_value());
      ASSERT_TRUE(permitted->grants);
      const std::size_t expected = key == "plugin:window|is_maximized" ? 2 : 1;
      ASSERT_EQ(permitted->grants->size(), expected);
      if (expected == 2) {
        const auto& g = *permitted->grants;
        EXPECT_EQ(g[0].origin.index(), g[1].origin.index());
        EXPECT_EQ(g[0].windows[0].source, g[1].windows[0].source);
      }
    }
  }
}

TEST(ConfigPermissionRule, RefusesWhatTheTableDoesNotGrant) {
  const struct {
    Call call;
    std::string_view message;
  } cases[] = {
      {{"plugin:window|maximize", "http://shell.localhost/"}, "Command plugin:window|maximize not allowed by ACL"},
      {{"plugin:window|maximize", "https://app.quillvane.example/"},
       "Command plugin:window|maximize not allowed by ACL"},
      {{"plugin:Window|close", "http://shell.localhost/"}, "Command plugin:Window|close not allowed by ACL"},
      {{"APPLE", "http://shell.localhost/"}, "Command APPLE not allowed by ACL"},
      {{"apple", "http://shell.localhost/", "Main"}, "Command apple not allowed by ACL"},
      {{"apple", "https://app.quillvane.example/", "Main"}, "Command apple not allowed by ACL"},
      {{"plugin:window|close", "https://app.quillvane.example/", "other"},
       "Command plugin:window|close not allowed by ACL"},
      {{"banana", "http://shell.localhost/"}, "Command banana not allowed by ACL"},
      {{"banana", "https://app.quillvane.example/"}, "Command banana not allowed by ACL"},
      {{"plugin:app|exit", "http://shell.localhost/"}, "Command plugin:app|exit not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call.command) + " from " + std::string(c.call.caller) + " in " +
                 std::string(c.call.window));
    auto refused = check(c.call);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), c.message);
  }
}

TEST(ConfigPermissionRule, ChannelFetchAndTrayPassTheCheck) {
  for (std::string_view href : {"http://shell.localhost/", "https://www.quillvane.example/"}) {
    auto fetch = check({shell::acl::kChannelFetchCommand, href, "anything"});
    ASSERT_TRUE(fetch.has_value());
    EXPECT_FALSE(fetch->grants);
  }
  EXPECT_TRUE(check({"plugin:tray|new", "https://app.quillvane.example/"}).has_value());
}

}  // namespace
}  // namespace qv::config
