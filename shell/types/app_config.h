// AppConfig: the compiled-in configuration record.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/url/url.h"
#include "shell/types/window_definition.h"

namespace qv::shell {

// A content-security policy: directive name to its sources.
using CspPolicy = std::map<std::string, std::vector<std::string>>;

struct SecurityConfig {
  std::optional<CspPolicy> csp;
  std::optional<CspPolicy> dev_csp;
  bool freeze_prototype = false;
  std::vector<std::string> capabilities;  // inline capabilities (none)
};

struct AppSection {
  std::vector<WindowSpec> windows;
  SecurityConfig security;
  bool with_global_api = false;  // inject the global script API into every page
};

// Where the frontend comes from: a folder of assets (the app's origin is then the local page
// origin) or a URL.
using FrontendLocation = std::variant<std::filesystem::path, url::Url>;

struct BuildSection {
  std::optional<FrontendLocation> frontend;
};

enum class WebViewInstallMode { download_bootstrapper, embed_bootstrapper, offline_installer, fixed_runtime, skip };

struct BundleSection {
  std::vector<std::filesystem::path> icons;
  WebViewInstallMode webview_install_mode = WebViewInstallMode::download_bootstrapper;
  std::optional<std::filesystem::path> fixed_runtime_path;  // only with fixed_runtime
  // Read only by the menu set's About item.
  std::optional<std::string> copyright;
  std::optional<std::string> license;
};

struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;  // kept as text; ProductInfo holds it parsed
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, std::string> plugins;  // plugin name to its settings (JSON text)
};

}  // namespace qv::shell
