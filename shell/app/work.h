// A move-only unit of work: what the event loop and the async runtime run.
#pragma once

#include <functional>

namespace qv::shell::app {

using Work = std::move_only_function<void()>;

}  // namespace qv::shell::app
