// build_context: the program's AppContext, made from compiled-in constants.
#pragma once

#include <memory>
#include <optional>

#include "shell/types/app_context.h"
#include "shell/types/asset_provider.h"
#include "shell/window/icon.h"

namespace qv::config {

using IconLoader = std::optional<shell::IconImage> (*)();

// Takes over the asset table and returns the complete context. Never fails: a step that
// returns an error ends the process (the default window icon only stays absent).
shell::AppContext build_context(std::unique_ptr<shell::AssetProvider> assets,
                                IconLoader load_icon = &shell::window::icon_load_resource_rgba);

}  // namespace qv::config
