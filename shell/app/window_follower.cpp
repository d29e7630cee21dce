#include "shell/app/window_follower.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "shell/window/tracking.h"

namespace qv::shell::app {

WindowFollower::WindowFollower(std::shared_ptr<EventLoop> loop, std::shared_ptr<window::Windows> windows,
                               std::vector<std::chrono::milliseconds> settle)
    : loop_(std::move(loop)), windows_(std::move(windows)), settle_(std::move(settle)) {}

WindowFollower::~WindowFollower() {
  stop();
  *alive_ = false;
}

void WindowFollower::start() {
  if (started_) return;
  started_ = true;
  // The first reading now: a change that the page makes from its first command on is seen.
  tick();
}

void WindowFollower::stop() {
  started_ = false;
  if (timer_ < 0) return;
  loop_->unwatch_fd(timer_);
  ::close(timer_);
  timer_ = -1;
}

void WindowFollower::changed() {
  if (!started_) return;
  if (busy_) {
    again_ = true;
    return;
  }
  read_soon();
}

void WindowFollower::acted() {
  // The follower's own changes come from inside a reading: the engine's notices follow them.
  if (!started_ || busy_) return;
  acted_at_ = std::chrono::steady_clock::now();
  next_settle_ = 0;
  arm_settle();
  read_soon();
}

void WindowFollower::read_soon() {
  if (queued_) return;
  queued_ = true;
  loop_->post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    queued_ = false;
    if (started_) tick();
  });
}

void WindowFollower::arm_settle() {
  if (next_settle_ >= settle_.size()) {
    if (timer_ >= 0) {
      loop_->unwatch_fd(timer_);
      ::close(timer_);
      timer_ = -1;
    }
    return;
  }
  if (timer_ < 0) {
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ < 0) return;  // the engine's own notices still come
    loop_->watch_fd(timer_, POLLIN, [this](short) {
      std::uint64_t expirations = 0;
      (void)::read(timer_, &expirations, sizeof expirations);
      ++next_settle_;
      arm_settle();
      tick();
    });
  }
  // Due at a fixed delay from the change; one already past is due at once.
  const auto due = acted_at_ + settle_[next_settle_];
  const auto left =
      std::max<std::chrono::nanoseconds>(due - std::chrono::steady_clock::now(), std::chrono::nanoseconds(1));
  itimerspec definition{};
  definition.it_value = {static_cast<time_t>(left.count() / 1'000'000'000),
                         static_cast<long>(left.count() % 1'000'000'000)};
  ::timerfd_settime(timer_, 0, &definition, nullptr);
}

void WindowFollower::tick() {
  if (busy_ || !started_) return;
  busy_ = true;
  again_ = false;
  for (const auto& record : windows_->all()) {
    if (!record->native || !windows_->find(record->label)) continue;  // closed meanwhile
    if (record->native->reports_changes()) continue;
    auto now = record->native->metrics();
    if (!now) continue;  // a busy page (a dialog, a long script) does not answer; its next notice reads again
    auto found = last_.find(record->label);
    std::optional<window::WindowMetrics> before;
    if (found != last_.end()) before = found->second;
    const window::FollowOutcome outcome = window::follow(before, *now, record->size);
    last_[record->label] = *now;
    for (const auto& event : outcome.events) windows_->emit(record->label, event.event, event.payload);
    if (outcome.reapply && record->resizable) (void)record->native->set_outer_bounds(*outcome.reapply);
  }
  std::erase_if(last_, [&](const auto& entry) { return !windows_->find(entry.first); });
  busy_ = false;
  if (windows_->empty()) return stop();
  if (again_) read_soon();
}

}  // namespace qv::shell::app
