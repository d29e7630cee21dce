// How many times a window's page may crash before the program gives up on it.
#pragma once

#include <chrono>
#include <deque>

namespace qv::shell::app {

// A page whose renderer dies is loaded again, as a browser would, unless it keeps dying: the
// `limit`-th crash within `period` means it cannot be shown, and the program ends.
class CrashLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLimit = 3;
  static constexpr Clock::duration kPeriod = std::chrono::minutes(1);

  explicit CrashLimit(int limit = kLimit, Clock::duration period = kPeriod) : limit_(limit), period_(period) {}

  // Counts a crash at `now`; true when it is the limit-th within the period.
  bool reached(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= period_) recent_.pop_front();
    recent_.push_back(now);
    return static_cast<int>(recent_.size()) >= limit_;
  }

 private:
  int limit_;
  Clock::duration period_;
  std::deque<Clock::time_point> recent_;  // the crashes within the period, oldest first
};

}  // namespace qv::shell::app
