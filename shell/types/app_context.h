// AppContext: everything the program knows before it runs, built once by the configuration
// and handed to the shell, which keeps it until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/acl/acl.h"
#include "shell/types/app_config.h"
#include "shell/types/asset_provider.h"
#include "shell/types/icon_image.h"
#include "shell/types/product_info.h"
#include "shell/types/window_definition.h"

namespace qv::shell {

// Which page pattern the shell announces to every page; the plain one shows as "brownfield".
enum class PagePattern { brownfield };

struct AppContext {
  AppConfig config;
  std::unique_ptr<shell::AssetProvider> assets;
  std::optional<IconImage> default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;  // an encoded image
  ProductInfo product;
  PagePattern pattern = PagePattern::brownfield;
  acl::PermissionTable permissions;
  // Script texts injected into every page after the shell's own; they live in the program's
  // constant data for the whole run.
  std::optional<std::span<const std::string_view>> global_scripts;
};

}  // namespace qv::shell
