// Hook for the URL Pattern conformance file (urlpatterntestdata*.json).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/url/conformance/case_log.h"

namespace qv::url::conformance {

// Runs every case of a urlpatterntestdata file (the parsed JSON array), recording each in `log`
// (pass, fail with a description, or skip when the skip list names its input). Returns the
// number of failed cases.
int run_urlpattern_file(const nlohmann::json& cases, CaseLog& log);

}  // namespace qv::url::conformance
