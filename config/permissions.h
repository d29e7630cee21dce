// The permission manifests and the resolved grants made from them.
#pragma once

#include "shell/acl/acl.h"

namespace qv::config {

// The eleven manifests, each set's "allow-"/"deny-" entries and its default group.
shell::acl::TextMap<shell::acl::PermissionManifest> build_manifests();

// The 102 granted command keys, each with a Local and a Remote grant for the window "main"
// (four grants for "plugin:window|is_maximized", which is granted twice).
shell::acl::GrantTable build_allowed_commands();

}  // namespace qv::config
