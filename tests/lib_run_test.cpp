#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <pthread.h>

#include <string>

#include "config/assets.h"
#include "config/build_step.h"
#include "platform/os/thread.h"
#include "src/lib/context_thread.h"

namespace {

using testing::KilledBySignal;

// Limits the address space to what is mapped now plus a little, so that no further 8 MiB
// stack can be reserved while small allocations still succeed.
void leave_no_room_for_a_stack() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) std::_Exit(1);
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
  const rlimit bounds{limit, limit};
  if (setrlimit(RLIMIT_AS, &bounds) != 0) std::_Exit(1);
}

// Runs first (death tests go before the others), so no 8 MiB stack of an ended thread is
// cached for reuse yet.
TEST(ContextThreadDeathTest, ThreadThatCannotStartIsFatalOnTheMainThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve address space of their own";
#endif
  EXPECT_EXIT(
      {
        auto assets = qv::config::make_asset_table();
        leave_no_room_for_a_stack();
        auto context = qv::build_context_on_thread(std::move(assets));
        std::_Exit(context.assets ? 3 : 4);
      },
      KilledBySignal(SIGABRT),
      "^fatal error in thread 'main' \\(tid [0-9]+\\) at src/lib/context_thread\\.cpp:[0-9]+:[0-9]+:\n"
      "unable to create thread with 8MiB stack: Resource temporarily unavailable \\(os error 11\\)\n");
}

// A failed construction step is reported by the thread that builds, under its name.
TEST(ContextThreadDeathTest, FailedStepIsReportedByTheContextCreationThread) {
  struct StepError {
    std::string message;
  };
  EXPECT_EXIT(
      {
        qv::build_context_on_thread(qv::config::make_asset_table(), [](auto) -> qv::shell::AppContext {
          return qv::config::must(std::expected<qv::shell::AppContext, StepError>(
              std::unexpected(StepError{"the start page does not parse"})));
        });
      },
      KilledBySignal(SIGABRT),
      "^fatal error in thread 'context creation' \\(tid [0-9]+\\) at tests/lib_run_test\\.cpp:[0-9]+:[0-9]+:\n"
      "a context construction step returned an error: the start page does not parse\n");
}

TEST(ContextThread, BuildsOnTheThreadNamedContextCreation) {
  static std::string name, kernel_name;
  static bool on_main = true;
  qv::shell::AppContext context = qv::build_context_on_thread(qv::config::make_asset_table(), [](auto assets) {
    name = qv::os::current_thread_name();
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    kernel_name = buffer;
    on_main = qv::os::current_thread_id() == getpid();
    return qv::build_program_context(std::move(assets));
  });
  EXPECT_EQ(name, "context creation");
  EXPECT_EQ(kernel_name, "context creatio");  // the kernel keeps 15 bytes
  EXPECT_FALSE(on_main);
  EXPECT_NE(context.assets, nullptr);
}

TEST(ContextThread, HandsOverTheFinishedContext) {
  qv::shell::AppContext context = qv::build_context_on_thread(qv::config::make_asset_table());
  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.assets->fetch("/index.html").has_value());
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  EXPECT_EQ(context.config.app.windows[0].label, "main");
}

}  // namespace
