#include "config/context.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "config/build_step.h"
#include "config/hosts.h"
#include "config/permissions.h"
#include "config/values.h"
#include "platform/text/semver.h"
#include "platform/url/url.h"
#include "shell/scripts/global_api.h"

namespace qv::config {
namespace {

using shell::AppConfig;
using shell::WindowSpec;

// The global script list: one text, the shell's global script API.
const std::array<std::string_view, 1> kGlobalScripts = {embedded::global_api_js};

WindowSpec main_window() {
  WindowSpec window;
  window.label = kMainWindowLabel;
  window.url = must(url::parse(entry_page_url(kRemoteHost)));
  window.title = kMainWindowTitle;
  window.centered = kMainWindowCentered;
  window.width = kMainWindowWidth;
  window.height = kMainWindowHeight;
  window.min_width = kMainWindowMinWidth;
  window.min_height = kMainWindowMinHeight;
  window.decorations = kMainWindowDecorations;
  return window;
}

}  // namespace

shell::AppContext build_context(std::unique_ptr<shell::AssetProvider> assets, IconLoader load_icon) {
  // 1. The configuration's identity texts.
  AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  // 2. The main window, its start URL parsed.
  config.app.windows.push_back(main_window());
  config.app.with_global_api = true;
  // 3. The frontend: a folder, so the application's own origin is the local page origin.
  config.build.frontend = std::filesystem::path(kFrontendDist);
  // 4. The packaging section's icons; every other packaging value and map stays empty.
  config.bundle.icons.assign(std::begin(kBundleIcons), std::end(kBundleIcons));
  // 5. The asset provider, taken over.
  std::unique_ptr<shell::AssetProvider> provider = std::move(assets);
  // 6. The default window icon; failing to read it only leaves it out.
  std::optional<shell::IconImage> icon = load_icon ? load_icon() : std::nullopt;
  // 7. The product information, its version parsed from a copy of the version text.
  const std::string version_text(kVersion);
  shell::ProductInfo product{
      .name = std::string(kProductName),
      .version = must(text::parse_semver(version_text)),
      .authors = {},
      .description = kDescription,
      .package_name = kPackageName,
  };
  // 8. The permission manifests.
  auto manifests = build_manifests();
  // 9. The granted command keys with their compiled grants.
  auto allowed = build_allowed_commands();
  // 10. Assembly.
  return shell::AppContext{
      .config = std::move(config),
      .assets = std::move(provider),
      .default_window_icon = std::move(icon),
      .app_icon = std::nullopt,
      .product = std::move(product),
      .pattern = shell::PagePattern::brownfield,
      .permissions =
          shell::acl::PermissionTable{
              .manifests = std::move(manifests),
              .allowed = std::move(allowed),
              .denied = {},
              .scopes = {},
              .has_own_manifest = true,
          },
      .global_scripts = std::span<const std::string_view>(kGlobalScripts),
  };
}

}  // namespace qv::config
