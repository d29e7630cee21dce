#include "shell/app/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/fatal.h"

namespace qv::shell::app {
namespace {

long current_tid() { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace

std::expected<std::shared_ptr<EventLoop>, std::string> EventLoop::create() {
  long tid = current_tid();
  if (tid != static_cast<long>(::getpid())) return std::unexpected("the event loop must be created on the main thread");
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string("cannot create the event loop's wake-up: ") + std::strerror(errno));
  return std::shared_ptr<EventLoop>(new EventLoop(fd));
}

EventLoop::EventLoop(int wake_fd) : wake_fd_(wake_fd), thread_(std::this_thread::get_id()) {}

EventLoop::~EventLoop() { ::close(wake_fd_); }

// Asked on every reply; the thread's id is read from its own storage, without a system call.
bool EventLoop::is_loop_thread() const { return std::this_thread::get_id() == thread_; }

void EventLoop::wake() {
  std::uint64_t one = 1;
  // EAGAIN means the counter is already far from zero: the loop is awake anyway.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EventLoop::post(Work work) {
  bool was_empty;
  {
    std::lock_guard lock(queue_lock_);
    was_empty = queue_.empty();
    queue_.push_back(std::move(work));
  }
  // Only the first item of a batch needs to wake the loop: it drains the whole queue.
  if (was_empty) wake();
}

void EventLoop::quit(int exit_code) {
  {
    std::lock_guard lock(queue_lock_);
    quit_requested_ = true;
    exit_code_ = exit_code;
  }
  wake();
}

void EventLoop::run_posted() {
  {
    std::lock_guard lock(queue_lock_);
    if (queue_.empty()) return;
    batch_.swap(queue_);
  }
  // Work may post more (to the queue, not to this batch); each item goes once it has run.
  while (!batch_.empty()) {
    Work work = std::move(batch_.front());
    batch_.pop_front();
    work();
  }
}

void EventLoop::watch_fd(int fd, short events, FdCallback callback) {
  unwatch_fd(fd);
  watches_.push_back({fd, events, std::make_shared<FdCallback>(std::move(callback))});
}

void EventLoop::unwatch_fd(int fd) {
  std::erase_if(watches_, [fd](const Watch& w) { return w.fd == fd; });
}

void EventLoop::dispatch_fds(const std::vector<pollfd>& fds) {
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A callback may unwatch descriptors; look this one up again and keep it alive while it runs.
    for (const Watch& w : watches_) {
      if (w.fd == fds[i].fd) {
        std::shared_ptr<FdCallback> callback = w.callback;
        (*callback)(fds[i].revents);
        break;
      }
    }
  }
}

int EventLoop::run() {
  if (!is_loop_thread()) os::fatal("the event loop runs only on the thread that created it");
  std::vector<pollfd> fds;
  while (true) {
    run_posted();
    {
      std::lock_guard lock(queue_lock_);
      if (quit_requested_ && queue_.empty()) {
        quit_requested_ = false;
        return exit_code_;
      }
      if (!queue_.empty()) continue;
    }
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    for (const Watch& w : watches_) fds.push_back({w.fd, w.events, 0});
    int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      os::fatal(std::string("the event loop cannot wait: ") + std::strerror(errno));
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
    }
    dispatch_fds(fds);
  }
}

}  // namespace qv::shell::app
