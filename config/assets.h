// The program's embedded asset table: the fallback page under "/index.html".
// The tables are generated at build time from dist/ and the hosts of config/CMakeLists.txt.
#pragma once

#include "shell/assets/asset_table.h"

namespace qv::config {

shell::assets::AssetTable make_asset_table();

}  // namespace qv::config
