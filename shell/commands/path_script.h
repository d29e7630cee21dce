// The path set's page script: `__SHELL_INTERNALS__.plugins.path` with the system's separators.
#pragma once

#include <string>

namespace qv::shell::commands {

// `sep` a single backslash and `delimiter` ";", the separators of the system the pages are
// written for, each placed as a JSON.parse expression.
std::string path_set_script();

}  // namespace qv::shell::commands
