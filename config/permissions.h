// The permission manifests and the resolved grants made from them.
#pragma once

#include "shell/acl/acl.h"

namespace qv::config {

// The manifests: the application's own, "core", and one per command set, each with its
// "allow-"/"deny-" entries and its default group.
shell::acl::TextMap<shell::acl::PermissionManifest> build_manifests();

// The granted command keys, each with a Local and a Remote grant for the window "main" per time
// it is granted ("plugin:window|is_maximized" is granted twice, so it has four).
shell::acl::GrantTable build_allowed_commands();

}  // namespace qv::config
