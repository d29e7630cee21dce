// The window follower on the real event loop over a fake native window: it reads the window when
// told of a change (by the engine, or by the program's own change and while that settles), never
// while nothing happens, and the changes it reads reach the page.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/app/event_loop.h"
#include "shell/app/window_follower.h"
#include "window_fake_native.h"

namespace qv::shell::app {
namespace {

using namespace std::chrono_literals;

// Counts its readings.
class CountingWindow : public qv::test::FakeNativeWindow {
 public:
  int readings = 0;
  std::function<void()> while_reading;  // runs inside a reading, as engine input would

  std::expected<window::WindowMetrics, std::string> metrics() override {
    ++readings;
    if (while_reading) std::exchange(while_reading, nullptr)();
    return FakeNativeWindow::metrics();
  }
};

struct FollowerFixture : ::testing::Test {
  std::shared_ptr<EventLoop> loop = *EventLoop::create();
  std::vector<std::string> emitted;  // "<label> <event>"
  std::shared_ptr<window::Windows> windows;
  std::shared_ptr<CountingWindow> native = std::make_shared<CountingWindow>();

  FollowerFixture() {
    window::WindowEventSink sink;
    sink.listens = [](std::string_view, std::string_view) { return false; };
    sink.emit = [this](std::string_view label, std::string_view event, std::string_view) {
      emitted.push_back(std::string(label) + " " + std::string(event));
    };
    windows = std::make_shared<window::Windows>(sink, [] {});
    native->now = qv::test::sample_metrics();
    auto record = std::make_shared<window::WindowRecord>();
    record->label = "main";
    record->native = native;
    windows->add(record);
  }

  bool heard(std::string_view event) const {
    return std::find(emitted.begin(), emitted.end(), "main " + std::string(event)) != emitted.end();
  }

  // Runs the loop with a started follower: `steps` run one after another, each as its own task
  // of the loop, `gap` apart; the loop ends `gap` after the last.
  void follow(std::vector<std::function<void(WindowFollower&)>> steps, std::chrono::milliseconds gap,
              std::vector<std::chrono::milliseconds> settle = {10ms, 40ms}) {
    WindowFollower follower(loop, windows, settle);
    loop->post([&] { follower.start(); });
    std::thread driver([&] {
      for (auto& step : steps) {
        std::this_thread::sleep_for(gap);
        loop->post([&] { step(follower); });
      }
      std::this_thread::sleep_for(gap);
      loop->post([&] {
        follower.stop();
        loop->quit(0);
      });
    });
    loop->run();
    driver.join();
  }
};

TEST_F(FollowerFixture, NothingIsReadWhileNothingHappens) {
  follow({[](WindowFollower&) {}, [](WindowFollower&) {}}, 100ms);
  EXPECT_EQ(native->readings, 1);  // the first reading at the start, and no other
  EXPECT_TRUE(emitted.empty());
}

TEST_F(FollowerFixture, ANoticeOfAChangeIsReadAndReachesThePage) {
  follow({[this](WindowFollower& f) {
           native->now.outer.right += 10;  // wider
           native->now.inner.width += 10;
           native->now.focused = false;
           // A burst of notices in one task is one reading.
           for (int i = 0; i < 5; ++i) f.changed();
         }},
         100ms);
  EXPECT_EQ(native->readings, 2);
  EXPECT_TRUE(heard("shell://resize"));
  EXPECT_TRUE(heard("shell://blur"));
}

TEST_F(FollowerFixture, AChangeOfTheProgramsIsReadNowAndWhileItSettlesThenNoMore) {
  follow({[](WindowFollower& f) { f.acted(); }}, 300ms);
  EXPECT_EQ(native->readings, 1 + 1 + 2);  // the start; at once; the two settle readings
}

TEST_F(FollowerFixture, AChangeCarriedOutLateIsSeenByASettleReading) {
  follow({[this](WindowFollower& f) {
           f.acted();
           // The engine carries the move out only after the program's reading.
           native->while_reading = [this] {
             native->now.outer.left += 50;
             native->now.outer.right += 50;
           };
         }},
         200ms);
  EXPECT_TRUE(heard("shell://move"));
}

TEST_F(FollowerFixture, ANoticeDuringAReadingIsReadAfterIt) {
  follow({[this](WindowFollower& f) {
           native->while_reading = [this, &f] {
             native->now.focused = false;
             f.changed();  // engine input handled while the reading waited
           };
           f.changed();
         }},
         100ms);
  EXPECT_EQ(native->readings, 3);
  EXPECT_TRUE(heard("shell://blur"));
}

TEST_F(FollowerFixture, AWindowThatReportsItsOwnChangesIsNotRead) {
  struct Reporting : CountingWindow {
    bool reports_changes() const override { return true; }
  };
  auto reporting = std::make_shared<Reporting>();
  reporting->now = qv::test::sample_metrics();
  windows->window_gone("main");
  auto record = std::make_shared<window::WindowRecord>();
  record->label = "other";
  record->native = reporting;
  windows->add(record);
  follow({[](WindowFollower& f) { f.changed(); }, [](WindowFollower& f) { f.acted(); }}, 80ms);
  EXPECT_EQ(reporting->readings, 0);
}

}  // namespace
}  // namespace qv::shell::app
