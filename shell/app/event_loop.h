// The main thread's event loop: waits (poll) on registered descriptors and on an eventfd that
// wakes it for work posted from other threads.
#pragma once

#include <poll.h>

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/work.h"

namespace qv::shell::app {

class EventLoop {
 public:
  // Creates the loop owned by the calling thread, which must be the process's main thread.
  static std::expected<std::shared_ptr<EventLoop>, std::string> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Queues `work` to run on the loop's thread, after work posted before it. Callable from any
  // thread; the queue is unbounded and never refuses.
  void post(Work work);

  // Asks the loop to end; run() returns `exit_code` once the work already queued has run.
  // Callable from any thread.
  void quit(int exit_code);

  // Runs until quit() is called; returns the exit code. Loop thread only.
  int run();

  // Runs `callback` on the loop's thread whenever poll reports `events` (POLLIN...) on `fd`.
  // Loop thread only; a descriptor is watched at most once (a second call replaces the first).
  using FdCallback = std::function<void(short revents)>;
  void watch_fd(int fd, short events, FdCallback callback);
  void unwatch_fd(int fd);

  bool is_loop_thread() const;

 private:
  explicit EventLoop(int wake_fd);
  void wake();
  void run_posted();
  void dispatch_fds(const std::vector<pollfd>& fds);

  const int wake_fd_;
  const std::thread::id thread_;

  std::mutex queue_lock_;
  std::deque<Work> queue_;
  std::deque<Work> batch_;       // loop thread only: the queue taken to run, kept for its storage
  bool quit_requested_ = false;  // under queue_lock_
  int exit_code_ = 0;            // under queue_lock_

  struct Watch {
    int fd;
    short events;
    std::shared_ptr<FdCallback> callback;
  };
  std::vector<Watch> watches_;  // loop thread only
};

}  // namespace qv::shell::app
