#include "src/lib/run.h"

#include <string>
#include <utility>

#include "config/assets.h"
#include "platform/os/fatal.h"
#include "shell/app/application.h"
#include "shell/bridge/invoke_key.h"
#include "shell/types/app_context.h"
#include "src/lib/context_thread.h"
#include "src/lib/dispatch.h"

namespace qv {

void run() {
  // 1. A fresh key for this run, and the page-side sender that carries a copy of it.
  std::string key = shell::bridge::make_invoke_key();
  std::string script = shell::bridge::make_invoke_script(key);
  // 2. The shell's settings, at their defaults but for the key and the script.
  shell::app::Settings settings = shell::app::prepare_defaults(std::move(key), std::move(script));
  // 3. Every call that passes the shell's checks comes to the program's router.
  settings.command_router = dispatch_command;
  // 4-6. The context, built on its own thread.
  shell::AppContext context = build_context_on_thread(config::make_asset_table());
  // 7. The application; it has to be assembled on the main thread, where the loop will run.
  auto app = shell::app::assemble_app(std::move(settings), std::move(context));
  if (!app) os::fatal("error while running Quillvane: " + app.error());
  // 8. The event loop ends the process itself.
  shell::app::run_event_loop(std::move(*app));
}

}  // namespace qv
