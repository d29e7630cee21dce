// The shell's shared async runtime: a multi-thread scheduler whose workers run command tasks
// and local-page requests. Created on first use, never shut down.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "shell/app/work.h"

namespace qv::shell::app {

class Runtime {
 public:
  explicit Runtime(std::size_t workers);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Schedules `task` on a worker thread. Callable from any thread.
  void spawn(Work task);
  std::size_t worker_count() const { return workers_; }

 private:
  void worker_loop();

  const std::size_t workers_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Work> tasks_;
};

// The worker count: SHELL_WORKER_THREADS when it holds a whole number from 1 on, else one worker
// per processor the process may run on.
std::size_t default_worker_count(std::optional<std::string_view> setting);

// The one runtime of the process, created with its workers on the first call from any thread.
// It is never destroyed: its workers live until the process ends.
Runtime& runtime_get_shared();

// The runtime current on this thread between enter and leave (a worker's own runtime on its
// workers); the guard restores the previous one when it ends.
class RuntimeContext {
 public:
  explicit RuntimeContext(Runtime& runtime);
  ~RuntimeContext();
  RuntimeContext(const RuntimeContext&) = delete;
  RuntimeContext& operator=(const RuntimeContext&) = delete;

 private:
  Runtime* previous_;
};
RuntimeContext runtime_enter_context(Runtime& runtime);
Runtime* runtime_current();

// A launched task that nobody waits for; detaching only releases the handle.
class JoinHandle {
 public:
  JoinHandle() = default;
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) noexcept = default;
};

// Schedules `task` on the current runtime (fatal when there is none).
JoinHandle task_launch(Work task);
// Releases the handle at once; the task still runs to its end and its result is dropped.
void task_detach(JoinHandle handle);

}  // namespace qv::shell::app
