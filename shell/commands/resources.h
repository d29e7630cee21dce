// The resources command set ("plugin:resources|close"): a page lets go of a native object.
#pragma once

#include <memory>

#include "shell/bridge/command_set.h"
#include "shell/commands/resource_table.h"

namespace qv::shell::commands {

// The set as the bridge registers it: name "resources", no page script.
bridge::CommandSet resources_command_set(std::shared_ptr<ResourceTable> table);

}  // namespace qv::shell::commands
