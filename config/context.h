// build_context: the program's AppContext, made from compiled-in constants.
#pragma once

#include <memory>
#include <optional>

#include "shell/app/context.h"
#include "shell/assets/asset_provider.h"
#include "shell/window/icon.h"

namespace qv::config {

using IconLoader = std::optional<shell::app::IconImage> (*)();

// Takes over the asset table and returns the complete context. Never fails: a step that
// returns an error ends the process (the default window icon only stays absent).
shell::app::AppContext build_context(std::unique_ptr<shell::assets::AssetProvider> assets,
                                     IconLoader load_icon = &shell::window::icon_load_resource_rgba);

}  // namespace qv::config
