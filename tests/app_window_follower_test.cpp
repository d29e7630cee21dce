// The window follower on the real event loop over a fake native window: its readings wait for the
// engine, so they must stay spaced out however slow an answer is, and changes reach the page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/app/event_loop.h"
#include "shell/app/window_setup.h"
#include "window_fake_native.h"

namespace qv::shell::app {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Answers like an engine that takes `delay` for every reading.
class SlowWindow : public qv::test::FakeNativeWindow {
 public:
  explicit SlowWindow(Clock::duration delay) : delay_(delay) {}
  std::vector<std::pair<Clock::time_point, Clock::time_point>> readings;  // start, end

  std::expected<window::WindowMetrics, std::string> metrics() override {
    const auto start = Clock::now();
    std::this_thread::sleep_for(delay_);
    readings.emplace_back(start, Clock::now());
    return FakeNativeWindow::metrics();
  }

 private:
  Clock::duration delay_;
};

struct FollowerFixture : ::testing::Test {
  std::shared_ptr<EventLoop> loop = *EventLoop::create();
  std::vector<std::string> emitted;  // "<label> <event>"
  std::shared_ptr<window::Windows> windows;
  std::shared_ptr<SlowWindow> native;

  void open(Clock::duration delay) {
    window::WindowEventSink sink;
    sink.listens = [](std::string_view, std::string_view) { return false; };
    sink.emit = [this](std::string_view label, std::string_view event, std::string_view) {
      emitted.push_back(std::string(label) + " " + std::string(event));
    };
    windows = std::make_shared<window::Windows>(sink, [] {});
    native = std::make_shared<SlowWindow>(delay);
    native->now = qv::test::sample_metrics();
    auto record = std::make_shared<window::WindowRecord>();
    record->label = "main";
    record->native = native;
    windows->add(record);
  }

  // Runs the loop with a follower for `how_long`, calling `midway` halfway through.
  void follow(std::chrono::milliseconds period, std::chrono::milliseconds how_long, std::function<void()> midway = {}) {
    WindowFollower follower(loop, windows, period);
    loop->post([&] { follower.start(); });
    std::thread timer([&] {
      std::this_thread::sleep_for(how_long / 2);
      if (midway) loop->post(midway);
      std::this_thread::sleep_for(how_long / 2);
      loop->post([&] {
        follower.stop();
        loop->quit(0);
      });
    });
    loop->run();
    timer.join();
  }
};

TEST_F(FollowerFixture, ASlowAnswerDoesNotMakeTheNextReadingDueAtOnce) {
  open(30ms);  // longer than the period
  follow(20ms, 400ms);
  ASSERT_GE(native->readings.size(), 3u);
  for (std::size_t i = 1; i < native->readings.size(); ++i)
    EXPECT_GE(native->readings[i].first - native->readings[i - 1].second, 19ms) << "reading " << i;
}

TEST_F(FollowerFixture, ChangesOfTheWindowReachThePage) {
  open(0ms);
  follow(10ms, 200ms, [this] {
    native->now.outer.right += 10;  // wider
    native->now.inner.width += 10;
    native->now.focused = !native->now.focused;
  });
  EXPECT_NE(std::find(emitted.begin(), emitted.end(), "main shell://resize"), emitted.end());
  const bool focus_changed = std::find(emitted.begin(), emitted.end(), "main shell://focus") != emitted.end() ||
                             std::find(emitted.begin(), emitted.end(), "main shell://blur") != emitted.end();
  EXPECT_TRUE(focus_changed);
}

}  // namespace
}  // namespace qv::shell::app
