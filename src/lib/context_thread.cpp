/*
 * Builds the program's app context on a dedicated named thread with its own stack size, and blocks
 * the caller until the build is done.
 */
#include "src/lib/context_thread.h"

#include <memory>
#include <utility>

#include "config/context.h"
#include "platform/os/fatal.h"
#include "platform/os/thread.h"

namespace qv {

shell::AppContext build_program_context(std::unique_ptr<shell::AssetProvider> assets) {
  return config::build_context(std::move(assets));
}

shell::AppContext build_context_on_thread(shell::assets::AssetTable assets, ContextBuilder build) {
  // The asset table moves into the thread; the main thread never touches it again.
  auto thread = os::start_named_thread("context creation", kContextThreadStackSize,
                                       [build, assets = std::move(assets)]() mutable {
                                         return build(std::make_unique<shell::assets::AssetTable>(std::move(assets)));
                                       });
  // If the thread cannot be started, the program ends.
  if (!thread) os::fatal("unable to create thread with 8MiB stack: " + thread.error().describe());
  // wait blocks until build returns, then yields its context.
  return std::move(*thread).wait();
}

}  // namespace qv
