/*
 * Implements a fixed pool of worker threads that take tasks in order from one deque guarded by a
 * mutex, woken through a condition variable. A thread-local pointer names the runtime current on
 * each thread. Each worker sets it to its own pool, and the context guard sets it for other
 * threads, so task_launch can spawn onto it. The shared runtime is built on first use, sized from
 * the environment setting.
 */
#include "shell/app/runtime.h"

#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/fatal.h"
#include "platform/os/thread.h"

namespace qv::shell::app {
namespace {

// Null on threads outside any worker or guard; task_launch is fatal there.
thread_local Runtime* current_runtime = nullptr;

constexpr std::size_t kWorkerStack = 2 * 1024 * 1024;

std::size_t processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

}  // namespace

std::size_t default_worker_count(std::optional<std::string_view> setting) {
  // At most six characters keeps the value at 999999 or less, so it cannot overflow. "8" gives 8;
  // "0", "4x" or "1234567" fall back to the processor count.
  if (setting && !setting->empty() && setting->size() <= 6) {
    std::size_t value = 0;
    bool digits = true;
    for (char c : *setting) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (digits && value > 0) return value;
  }
  return processor_count();
}

// A count of zero still starts one worker.
Runtime::Runtime(std::size_t workers) : workers_(workers ? workers : 1) {
  for (std::size_t i = 0; i < workers_; ++i) {
    auto started = os::start_named_thread("shell worker " + std::to_string(i), kWorkerStack, [this] { worker_loop(); });
    if (!started) os::fatal("unable to start an async runtime worker: " + started.error().describe());
    // The handle is dropped unjoined: workers run until the process ends.
  }
}

void Runtime::spawn(Work task) {
  {
    std::lock_guard lock(lock_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void Runtime::worker_loop() {
  current_runtime = this;
  while (true) {
    Work task;
    {
      std::unique_lock lock(lock_);
      // The predicate re-checks after spurious wakeups; notify_one in spawn wakes one worker per
      // task.
      ready_.wait(lock, [this] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock so other workers can take tasks meanwhile.
    task();
  }
}

Runtime& runtime_get_shared() {
  // Deliberately leaked: the workers outlive every static destructor.
  static Runtime* shared = [] {
    const char* setting = std::getenv("SHELL_WORKER_THREADS");
    return new Runtime(default_worker_count(setting ? std::optional<std::string_view>(setting) : std::nullopt));
  }();
  return *shared;
}

// Guards nest: each one restores whatever was current when it was made.
RuntimeContext::RuntimeContext(Runtime& runtime) : previous_(current_runtime) { current_runtime = &runtime; }
RuntimeContext::~RuntimeContext() { current_runtime = previous_; }

RuntimeContext runtime_enter_context(Runtime& runtime) { return RuntimeContext(runtime); }
Runtime* runtime_current() { return current_runtime; }

JoinHandle task_launch(Work task) {
  if (!current_runtime) os::fatal("a task was launched outside any async runtime");
  current_runtime->spawn(std::move(task));
  return JoinHandle();
}

void task_detach(JoinHandle) {}

}  // namespace qv::shell::app
