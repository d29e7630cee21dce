/*
 * Routes page calls: only the command "apple" is taken, wrapped in an AppleCommandTask and
 * launched on the shell's shared runtime, then detached so the router never waits for it.
 */
#include "src/lib/dispatch.h"

#include "shell/app/runtime.h"
#include "src/lib/apple.h"

namespace qv {

bool dispatch_command(shell::bridge::CommandCall call) {
  if (call.command != "apple") return false;  // dropping the call sends nothing
  spawn_command(std::move(call));
  return true;
}

void spawn_command(shell::bridge::CommandCall call) {
  AppleCommandTask task(std::move(call));
  shell::app::Runtime& runtime = shell::app::runtime_get_shared();
  shell::app::JoinHandle handle;
  {
    // The task is launched while the runtime's context is entered; the handle is detached only
    // after the guard has left it.
    auto context = shell::app::runtime_enter_context(runtime);
    handle = shell::app::task_launch(std::move(task));
  }
  shell::app::task_detach(std::move(handle));
}

}  // namespace qv
