/*
 * Tests start_named_thread, which returns either a handle to a running thread or a SystemError.
 * Calling wait() on the handle as an rvalue joins the thread and hands over the work's result, and
 * dropping the handle lets the thread run on. The tests also check that current_thread_name and
 * current_thread_id are kept per thread, and that the kernel copy of a name stops at 15 bytes
 * without splitting a UTF-8 character. A failed start releases the work at once, and
 * SystemError::describe puts the error message before "(os error N)".
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

namespace {

using qv::os::start_named_thread;

TEST(Thread, MainThreadIsNamedMain) { EXPECT_EQ(qv::os::current_thread_name(), "main"); }

TEST(Thread, RunsTheWorkAndHandsOverItsResultOnce) {
  // Move-only work and a move-only result show that both are moved through the thread, never
  // copied.
  auto input = std::make_unique<int>(41);  // move-only work and result
  auto thread = start_named_thread("worker", 1 << 20, [input = std::move(input)]() mutable {
    *input += 1;
    return std::move(input);
  });
  ASSERT_TRUE(thread.has_value()) << thread.error().describe();
  std::unique_ptr<int> result = std::move(*thread).wait();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 42);
}

TEST(Thread, VoidWork) {
  int counter = 0;
  auto thread = start_named_thread("void", 1 << 20, [&counter] { ++counter; });
  ASSERT_TRUE(thread.has_value());
  std::move(*thread).wait();
  EXPECT_EQ(counter, 1);
}

TEST(Thread, KnowsItsFullNameAndTheKernelKeepsFifteenBytes) {
  struct Seen {
    std::string full, kernel;
    long tid;
  };
  auto thread = start_named_thread("context creation", 8 << 20, [] {
    char kernel[32] = {};
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    // pthread_getname_np fills at most 15 bytes plus a terminator, so the 16-byte "context
    // creation" comes back as "context creatio", while current_thread_name keeps the full name.
    return Seen{std::string(qv::os::current_thread_name()), kernel, qv::os::current_thread_id()};
  });
  ASSERT_TRUE(thread.has_value());
  Seen seen = std::move(*thread).wait();
  EXPECT_EQ(seen.full, "context creation");
  EXPECT_EQ(seen.kernel, "context creatio");
  // On Linux only the main thread's id equals the process id, so a different id shows the work ran
  // on a new thread.
  EXPECT_NE(seen.tid, static_cast<long>(getpid()));
  EXPECT_EQ(qv::os::current_thread_name(), "main");  // the record is per thread
}

TEST(Thread, KernelNameIsNotCutInsideACharacter) {
  // 14 ASCII bytes then a two-byte character: the kernel name keeps only the 14.
  auto thread = start_named_thread("abcdefghijklmn\xC3\xA9xyz", 1 << 20, [] {
    char kernel[32] = {};
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    return std::string(kernel);
  });
  ASSERT_TRUE(thread.has_value());
  // A cut at 15 bytes would keep only the \xC3 lead byte of é, so the name stops at 14 bytes
  // instead.
  EXPECT_EQ(std::move(*thread).wait(), "abcdefghijklmn");
}

TEST(Thread, StackThatCannotBeReservedIsAnErrorAndReleasesTheWork) {
  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> watch = witness;
  // A stack of 2^60 bytes cannot be reserved, so the start fails.
  auto thread = start_named_thread("too big", std::size_t{1} << 60, [w = std::move(witness)] { return *w; });
  ASSERT_FALSE(thread.has_value());
  EXPECT_TRUE(thread.error().code == EAGAIN || thread.error().code == ENOMEM) << thread.error().code;
  // The weak_ptr expires only if the failed start destroyed the lambda, and with it the only
  // shared_ptr copy.
  EXPECT_TRUE(watch.expired());
  EXPECT_NE(thread.error().describe().find("(os error "), std::string::npos);
}

TEST(SystemError, DiagnosticForm) {
  // On Linux EAGAIN is 11, and its strerror text comes before the code in the described form.
  EXPECT_EQ(qv::os::SystemError{EAGAIN}.describe(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace

namespace {

TEST(Thread, DroppedHandleLetsTheThreadRunOn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  {
    auto thread = qv::os::start_named_thread("detached", 1 << 20, [done] {
      done->store(true);
      return 1;
    });
    ASSERT_TRUE(thread.has_value());
  }  // detached here
  // Polls up to 500 times at 1 ms, so the detached thread has about half a second to set the flag.
  for (int i = 0; i < 500 && !done->load(); ++i) usleep(1000);
  EXPECT_TRUE(done->load());
}

}  // namespace
