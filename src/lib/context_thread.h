// The run sequence's context step: the AppContext is built on a thread of its own.
#pragma once

#include <cstddef>
#include <memory>

#include "shell/assets/asset_table.h"
#include "shell/types/app_context.h"

namespace qv {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;

// What builds the context on that thread: the program's build_context; tests give their own.
using ContextBuilder = shell::AppContext (*)(std::unique_ptr<shell::AssetProvider> assets);
shell::AppContext build_program_context(std::unique_ptr<shell::AssetProvider> assets);

// Builds the context from the asset table on the thread "context creation", whose stack of
// 8 MiB is reserved rather than committed, and waits for it without a time limit. A thread
// that cannot be started ends the process ("unable to create thread with 8MiB stack: ...");
// so does a failed construction step, reported by the context thread under its own name, so
// this always returns the finished context.
shell::AppContext build_context_on_thread(shell::assets::AssetTable assets,
                                          ContextBuilder build = build_program_context);

}  // namespace qv
