// The path set's page script: `__SHELL_INTERNALS__.plugins.path` with the system's separators.
#pragma once

#include <string>

namespace qv::shell::commands {

// `sep` "/" and `delimiter` ":", this system's separators (those of the paths the set hands
// out), each placed as a JSON.parse expression.
std::string path_set_script();

}  // namespace qv::shell::commands
