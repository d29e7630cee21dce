/*
 * Death tests for `qv::os::fatal`, which must abort with SIGABRT. Its report gives the thread
 * name, the kernel thread id, the caller's file, line and column, and the message, followed by a
 * backtrace note. No exit handler or destructor may run on the way. Named threads report their
 * full name, even past the kernel's length limit. Outside sanitizer builds, the file also checks
 * that a failed throwing allocation aborts with the requested size, that the nothrow forms still
 * return null, and that aligned `operator new` honours the alignment.
 */
#include "platform/os/fatal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/os/thread.h"

namespace {

using testing::KilledBySignal;

// An exit handler that would turn the abort into an ordinary exit, were it ever run.
void exit_handler_must_not_run() { std::_Exit(42); }

TEST(FatalDeathTest, ReportNamesThreadIdPositionAndMessage) {
  EXPECT_EXIT(qv::os::fatal("something broke"), KilledBySignal(SIGABRT),
              "^fatal error in thread 'main' \\(tid [0-9]+\\) at tests/os_fatal_test\\.cpp:[0-9]+:[0-9]+:\n"
              "something broke\n"
              "note: [^\n]*backtrace\n$");
}

TEST(FatalDeathTest, ReportsTheSourcePositionOfTheCall) {
  // The expected line is the next one, because that is where `fatal` is called.
  const int line = __LINE__ + 1;
  EXPECT_EXIT(qv::os::fatal("here"), KilledBySignal(SIGABRT), "os_fatal_test\\.cpp:" + std::to_string(line) + ":");
}

TEST(FatalDeathTest, RunsNoExitHandlerAndNoDestructor) {
  struct Noisy {
    ~Noisy() { std::_Exit(43); }
  };
  // The `atexit` handler would exit with 42 and either `Noisy` destructor with 43; any of these
  // running would turn the SIGABRT death into an ordinary exit and fail the test.
  EXPECT_EXIT(
      {
        std::atexit(exit_handler_must_not_run);
        static Noisy noisy;
        Noisy local;
        qv::os::fatal("stop");
      },
      KilledBySignal(SIGABRT), "stop");
}

TEST(FatalDeathTest, NamedThreadReportsItsFullName) {
  EXPECT_EXIT(
      {
        auto thread =
            qv::os::start_named_thread("context creation", 8 << 20, [] { qv::os::fatal("construction step failed"); });
        if (!thread) std::_Exit(1);
        std::move(*thread).wait();
        std::_Exit(2);  // the wait never ends: the failing thread ends the process
      },
      KilledBySignal(SIGABRT),
      "^fatal error in thread 'context creation' \\(tid [0-9]+\\) at tests/os_fatal_test\\.cpp:[0-9]+:[0-9]+:\n"
      "construction step failed\n");
}

TEST(FatalDeathTest, ThreadNamesBeyondTheKernelLimitStayWhole) {
  EXPECT_EXIT(
      {
        auto thread = qv::os::start_named_thread("a rather long thread name", 1 << 20, [] { qv::os::fatal("x"); });
        if (thread) std::move(*thread).wait();
        std::_Exit(1);
      },
      KilledBySignal(SIGABRT), "thread 'a rather long thread name'");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The test is compiled out under sanitizers, whose own allocators handle such failures in their
// own way.
TEST(FatalDeathTest, AllocationFailureReportsTheSize) {
  EXPECT_EXIT(
      {
        void* volatile memory = ::operator new (std::size_t{1} << 62);
        (void)memory;
        std::_Exit(1);
      },
      KilledBySignal(SIGABRT), "^memory allocation of 4611686018427387904 bytes failed\n$");
}

TEST(Allocation, NonThrowingFormsStillReturnNull) {
  // The nothrow forms, aligned or not, must return null for the same impossible size instead of
  // aborting.
  void* memory = ::operator new (std::size_t{1} << 62, std::nothrow);
  EXPECT_EQ(memory, nullptr);
  void* aligned = ::operator new (std::size_t{1} << 62, std::align_val_t{64}, std::nothrow);
  EXPECT_EQ(aligned, nullptr);
}

TEST(Allocation, AlignedFormsHonourTheAlignment) {
  // The returned address must be a multiple of 256, and it is released with the matching aligned
  // delete.
  void* memory = ::operator new (100, std::align_val_t{256});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 256, 0u);
  ::operator delete (memory, std::align_val_t{256});
}
#endif

}  // namespace
