#include "shell/app/crash_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::shell::app {
namespace {

using std::chrono::seconds;

TEST(CrashLimit, TheThirdCrashWithinAMinuteIsTheLimit) {
  struct Case {
    std::vector<int> at;  // seconds of each crash
    std::vector<bool> reached;
  };
  const Case cases[] = {
      {{0}, {false}},
      {{0, 1, 2}, {false, false, true}},
      {{0, 30, 59}, {false, false, true}},
      // The first has left the minute when the third comes; the fourth is the third within it.
      {{0, 30, 60, 61}, {false, false, false, true}},
      {{0, 70, 140, 210}, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    CrashLimit limit;
    const CrashLimit::Clock::time_point start{};
    for (std::size_t i = 0; i < c.at.size(); ++i)
      EXPECT_EQ(limit.reached(start + seconds(c.at[i])), c.reached[i]) << "crash " << i << " at " << c.at[i] << "s";
  }
}

}  // namespace
}  // namespace qv::shell::app
