// The global script API: its parts under global_api/, joined in the order of parts.txt and
// embedded at build time.
#pragma once

#include <string_view>

namespace qv::embedded {

extern const std::string_view global_api_js;

}  // namespace qv::embedded
