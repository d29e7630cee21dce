#include "shell/app/desktop_window.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "shell/window/tracking.h"

namespace qv::shell::app {

namespace {
// How often the pointer is read during a drag: about one reading per frame at 120 Hz.
constexpr long kDragBeatNs = 8'000'000;
constexpr long kScaleRetryNs = 400'000'000;
}  // namespace

DesktopWindow::DesktopWindow(std::shared_ptr<EventLoop> loop, std::shared_ptr<window::Windows> windows,
                             std::shared_ptr<window::Desktop> desktop, std::string label, window::Monitor monitor,
                             std::function<void(double)> on_engine_scale)
    : loop_(std::move(loop)),
      windows_(std::move(windows)),
      desktop_(std::move(desktop)),
      label_(std::move(label)),
      monitor_(std::move(monitor)),
      on_engine_scale_(std::move(on_engine_scale)) {}

DesktopWindow::~DesktopWindow() {
  stop_drag();
  if (scale_timer_ >= 0) {
    loop_->unwatch_fd(scale_timer_);
    ::close(scale_timer_);
  }
}

void DesktopWindow::update(const window::DesktopState& state) {
  window_ = state.window;
  check_scale();
  const window::WindowMetrics now = window::desktop_metrics(state, last_, monitor_);
  const std::optional<window::WindowMetrics> before = std::exchange(last_, now);
  auto record = windows_->find(label_);
  if (!record) return;  // not in the store yet: this reading is where its events start
  const window::FollowOutcome outcome = window::follow(before, now, record->size);
  for (const auto& event : outcome.events) windows_->emit(label_, event.event, event.payload);
  // The window manager holds the minimum given to it; this puts back what it did not hold.
  if (outcome.reapply && record->resizable && record->native && !dragging())
    (void)record->native->set_outer_bounds(*outcome.reapply);
}

// The window was placed at the scale the desktop's settings promise; the engine's own answer
// for its window holds (its device scale is what the page's pixels are).
void DesktopWindow::check_scale() {
  if (!on_engine_scale_ || scale_checks_ <= 0) return;
  auto record = windows_->find(label_);
  if (!record || !record->native) return;
  auto metrics = record->native->metrics();
  if (!metrics) {
    --scale_checks_;
    check_scale_later();
    return;
  }
  scale_checks_ = 0;
  if (std::abs(metrics->scale - monitor_.scale) < 1e-6) return;
  monitor_.scale = metrics->scale;
  on_engine_scale_(metrics->scale);
}

void DesktopWindow::check_scale_later() {
  if (scale_checks_ <= 0) return;
  if (scale_timer_ < 0) {
    scale_timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (scale_timer_ < 0) return;
    loop_->watch_fd(scale_timer_, POLLIN, [this](short) {
      std::uint64_t expirations = 0;
      (void)::read(scale_timer_, &expirations, sizeof expirations);
      check_scale();
    });
  }
  itimerspec once{};
  once.it_value = {0, kScaleRetryNs};
  ::timerfd_settime(scale_timer_, 0, &once, nullptr);
}

void DesktopWindow::start_drag() {
  if (dragging() || !last_ || last_->state != window::WindowState::normal) return;
  const window::PointerReading pointer = desktop_->pointer();
  if (!pointer.primary_down) return;
  // From where the button went down: the pointer may have moved on while the press travelled
  // through the page, and the point that was pressed must stay under the pointer. A press
  // outside the window is not this drag's (a page asked for a drag while the button was held
  // elsewhere): the drag then starts from where the pointer is.
  pointer_from_ = pointer.at;
  if (const std::optional<window::Point> press = desktop_->held_press()) {
    const window::Rect& outer = last_->outer;
    if (press->x >= outer.left && press->x < outer.right && press->y >= outer.top && press->y < outer.bottom)
      pointer_from_ = *press;
  }
  window_from_ = placed_ = {last_->outer.left, last_->outer.top};
  timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_ < 0) return;
  itimerspec beat{};
  beat.it_value = {0, kDragBeatNs};
  beat.it_interval = {0, kDragBeatNs};
  ::timerfd_settime(timer_, 0, &beat, nullptr);
  loop_->watch_fd(timer_, POLLIN, [this](short) {
    std::uint64_t expirations = 0;
    (void)::read(timer_, &expirations, sizeof expirations);
    drag_step();
  });
}

void DesktopWindow::drag_step() {
  const window::PointerReading pointer = desktop_->pointer();
  if (!pointer.primary_down) return stop_drag();
  const window::Point to{window_from_.x + pointer.at.x - pointer_from_.x,
                         window_from_.y + pointer.at.y - pointer_from_.y};
  if (to == placed_) return;
  placed_ = to;
  desktop_->move(window_, to);
}

void DesktopWindow::stop_drag() {
  if (timer_ < 0) return;
  loop_->unwatch_fd(timer_);
  ::close(timer_);
  timer_ = -1;
}

}  // namespace qv::shell::app
