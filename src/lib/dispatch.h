// The program's command router and the task that runs a taken call.
#pragma once

#include "shell/bridge/call.h"

namespace qv {

// Takes exactly the command "apple" (byte-wise, case-sensitive) and starts it as a detached task
// on the shell's shared runtime; declines every other call. Never blocks, never reads arguments.
bool dispatch_command(shell::bridge::CommandCall call);

// Moves a taken call into an `apple` task and starts it detached on the shared runtime.
void spawn_command(shell::bridge::CommandCall call);

}  // namespace qv
