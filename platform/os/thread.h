#pragma once

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv::os {

// A failed system call: its error number, shown in diagnostic form.
struct SystemError {
  int code = 0;
  // "Resource temporarily unavailable (os error 11)"
  std::string describe() const;
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// The calling thread's name as the program knows it, in full: "main" for the process's main
// thread, the name given to start_named_thread for a thread started by it, "<unnamed>" for any
// other thread. (The kernel keeps only the first 15 bytes; failure reports use this one.)
std::string_view current_thread_name() noexcept;

// The calling thread's system thread identifier (gettid).
long current_thread_id() noexcept;

namespace detail {

// The part of a thread's work that does not depend on its result type.
struct ThreadWork {
  virtual ~ThreadWork() = default;
  virtual void run() = 0;
};

// Starts a joinable system thread with the given stack size that names itself and then runs
// work->run(). On failure the work is released before the error is returned.
std::expected<pthread_t, SystemError> start_system_thread(std::string name, std::size_t stack_size,
                                                          std::unique_ptr<ThreadWork> work);

// Waits for the thread to end, without a time limit. A failed wait is fatal.
void wait_system_thread(pthread_t thread);

[[noreturn]] void handle_misuse(const char* what);

// Lets the thread release its resources by itself when it ends.
void detach_system_thread(pthread_t thread) noexcept;

template <class T>
using ResultOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

}  // namespace detail

// A running thread started by start_named_thread, and the slot its result is handed over in.
// Dropping the handle without waiting detaches the thread: it runs on and cleans up after
// itself, and its result is discarded.
template <class T>
class ThreadHandle {
 public:
  ThreadHandle(ThreadHandle&& other) noexcept : thread_(other.thread_), slot_(std::move(other.slot_)) {}
  ThreadHandle& operator=(ThreadHandle&& other) noexcept {
    if (this != &other) {
      if (slot_) detail::detach_system_thread(thread_);
      thread_ = other.thread_;
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  ~ThreadHandle() {
    if (slot_) detail::detach_system_thread(thread_);
  }

  // Waits for the thread to end (no time limit) and takes its result out of the slot. A thread
  // that fails fatally ends the process, so a thread that ended has always left its result.
  T wait() && {
    std::shared_ptr<Slot> slot = std::move(slot_);
    if (!slot) detail::handle_misuse("a thread handle was waited for twice");
    detail::wait_system_thread(thread_);
    if (!slot->has_value()) detail::handle_misuse("a thread ended without leaving its result");
    if constexpr (!std::is_void_v<T>) return std::move(**slot);
  }

 private:
  template <class F>
  friend auto start_named_thread(std::string name, std::size_t stack_size, F work)
      -> std::expected<ThreadHandle<std::invoke_result_t<F&>>, SystemError>;

  using Slot = std::optional<detail::ResultOf<T>>;
  ThreadHandle(pthread_t thread, std::shared_ptr<Slot> slot) : thread_(thread), slot_(std::move(slot)) {}

  pthread_t thread_;
  std::shared_ptr<Slot> slot_;  // held jointly with the thread until its work ends; empty
                                // once the handle has been waited for or moved from
};

// Starts a thread named `name` with a stack of `stack_size` bytes (address space reserved, not
// committed) that runs `work()` and leaves its result for ThreadHandle::wait. The work is moved
// into the thread. Fails with the system's error when the thread cannot be created (for example
// when the stack cannot be reserved); the work is then released.
template <class F>
auto start_named_thread(std::string name, std::size_t stack_size, F work)
    -> std::expected<ThreadHandle<std::invoke_result_t<F&>>, SystemError> {
  using T = std::invoke_result_t<F&>;
  using Slot = typename ThreadHandle<T>::Slot;

  struct Work final : detail::ThreadWork {
    Work(F f, std::shared_ptr<Slot> s) : fn(std::move(f)), slot(std::move(s)) {}
    void run() override {
      if constexpr (std::is_void_v<T>) {
        fn();
        slot->emplace();
      } else {
        slot->emplace(fn());
      }
      slot.reset();  // the thread gives up its hold once its work is done
    }
    F fn;
    std::shared_ptr<Slot> slot;
  };

  auto slot = std::make_shared<Slot>();
  auto started =
      detail::start_system_thread(std::move(name), stack_size, std::make_unique<Work>(std::move(work), slot));
  if (!started) return std::unexpected(started.error());
  return ThreadHandle<T>(*started, std::move(slot));
}

}  // namespace qv::os
