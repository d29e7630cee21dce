// The event loop and the shared runtime: order, wake-ups from other threads, descriptors, exit.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "shell/app/event_loop.h"
#include "shell/app/runtime.h"

namespace qv::shell::app {
namespace {

// Posted work runs in FIFO order; quit(7) in the second task drops neither the third task nor the
// fourth, posted after quit, and run() returns the quit code.
TEST(EventLoop, RunsPostedWorkInOrderThenEndsWithTheCode) {
  auto loop = *EventLoop::create();
  std::vector<int> order;
  loop->post([&] { order.push_back(1); });
  loop->post([&] {
    order.push_back(2);
    loop->post([&] { order.push_back(4); });
    loop->quit(7);
  });
  loop->post([&] { order.push_back(3); });
  EXPECT_EQ(loop->run(), 7);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));  // work queued before the end still runs
}

// Four threads post 1000 tasks each, and the task that brings the count to 4000 quits, so run()
// returns only after every task has run on the loop thread.
TEST(EventLoop, WorkFromOtherThreadsWakesTheLoopAndRunsOnIt) {
  auto loop = *EventLoop::create();
  constexpr int kThreads = 4, kEach = 1000;
  int ran = 0;  // loop thread only
  bool all_on_loop = true;
  std::atomic<int> posters_on_loop = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      if (loop->is_loop_thread()) ++posters_on_loop;
      for (int i = 0; i < kEach; ++i)
        loop->post([&] {
          all_on_loop = all_on_loop && loop->is_loop_thread();
          if (++ran == kThreads * kEach) loop->quit(0);
        });
    });
  EXPECT_EQ(loop->run(), 0);
  for (auto& t : threads) t.join();
  EXPECT_EQ(ran, kThreads * kEach);
  EXPECT_TRUE(all_on_loop);
  EXPECT_EQ(posters_on_loop, 0);  // a thread that posts is not the loop's
}

TEST(EventLoop, WatchedDescriptorRunsItsCallback) {
  auto loop = *EventLoop::create();
  // A nonblocking eventfd lets the writer thread wake the loop; the callback drains the 8-byte
  // counter and unwatches the descriptor before it is closed below.
  int fd = eventfd(0, EFD_NONBLOCK);
  std::uint64_t got = 0;
  loop->watch_fd(fd, POLLIN, [&](short revents) {
    EXPECT_TRUE(revents & POLLIN);
    EXPECT_EQ(read(fd, &got, sizeof got), 8);
    loop->unwatch_fd(fd);
    loop->quit(3);
  });
  std::thread writer([&] {
    std::uint64_t v = 5;
    EXPECT_EQ(write(fd, &v, sizeof v), 8);
  });
  EXPECT_EQ(loop->run(), 3);
  writer.join();
  EXPECT_EQ(got, 5u);
  close(fd);
}

// create() returns an error value with this exact text when it is called on any thread other than
// the main one.
TEST(EventLoop, IsRefusedOffTheMainThread) {
  std::thread([] {
    auto loop = EventLoop::create();
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error(), "the event loop must be created on the main thread");
  }).join();
}

// Only a positive decimal in range is taken; "0", empty text, a negative number, trailing letters
// and 99999999 all fall back to the processor-based default, which is at least 1.
TEST(Runtime, WorkerCountFromTheSetting) {
  std::size_t processors = default_worker_count(std::nullopt);
  EXPECT_GE(processors, 1u);
  EXPECT_EQ(default_worker_count("3"), 3u);
  for (const char* ignored : {"0", "", "-2", "x", "2x", "99999999"})
    EXPECT_EQ(default_worker_count(ignored), processors) << ignored;
}

// Tasks launched inside the entered context run on the shared runtime's workers, where
// runtime_current() names it; the test polls for up to 1000 × 5 ms until all 100 have run.
TEST(Runtime, DetachedTasksRunOnWorkersOfTheSharedRuntime) {
  Runtime& shared = runtime_get_shared();
  EXPECT_EQ(&shared, &runtime_get_shared());
  EXPECT_EQ(runtime_current(), nullptr);
  std::atomic<int> ran{0};
  std::atomic<bool> on_worker{true};
  {
    auto context = runtime_enter_context(shared);
    EXPECT_EQ(runtime_current(), &shared);
    for (int i = 0; i < 100; ++i)
      task_detach(task_launch([&] {
        if (runtime_current() != &shared) on_worker = false;
        ++ran;
      }));
  }
  EXPECT_EQ(runtime_current(), nullptr);  // leaving restores the previous state
  for (int i = 0; i < 1000 && ran < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran, 100);
  EXPECT_TRUE(on_worker);
}

}  // namespace
}  // namespace qv::shell::app
