// Runners for the URL Standard's WPT data files.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/url/conformance/case_log.h"

namespace qv::url::conformance {

// urltestdata.json: new URL(input, base) and its getters, or a failure.
int run_urltestdata_file(const nlohmann::json& cases, CaseLog& log);

// toascii.json and IdnaTestV2.json: new URL("https://" + input + "/x") gives the host `output`,
// or fails when `output` is null.
int run_host_file(const nlohmann::json& cases, CaseLog& log);

}  // namespace qv::url::conformance
