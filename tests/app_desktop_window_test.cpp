// A window on a desktop that reports on it, over a fake desktop and the real event loop: its
// readings become window events and size corrections, and a drag follows the pointer until its
// button is released.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "shell/app/desktop_window.h"
#include "shell/app/event_loop.h"
#include "window_fake_native.h"

namespace qv::shell::app {
namespace {

using namespace std::chrono_literals;
using window::DesktopState;
using window::Point;
using window::Rect;

// Answers pointer readings from a script; the last one holds.
class FakeDesktop : public window::Desktop {
 public:
  std::deque<window::PointerReading> pointer_readings;
  std::optional<Point> press;  // where the primary button went down, while it is down
  window::Monitor primary_monitor() override { return {std::nullopt, 1.0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}; }
  window::PointerReading pointer() override {
    window::PointerReading r = pointer_readings.front();
    if (pointer_readings.size() > 1) pointer_readings.pop_front();
    return r;
  }
  std::optional<Point> held_press() override { return press; }
  std::expected<void, std::string> watch(pid_t, window::DesktopLook, std::function<void(const DesktopState&)>,
                                         std::function<void()>, std::function<void(std::string)>) override {
    return {};
  }
  void change_look(pid_t, window::DesktopLook) override {}
  std::vector<std::pair<std::uint64_t, Point>> moves;
  void move(std::uint64_t window, Point at) override { moves.emplace_back(window, at); }
  std::optional<std::string> lost() override { return std::nullopt; }
};

struct DesktopWindowFixture : ::testing::Test {
  std::shared_ptr<EventLoop> loop = *EventLoop::create();
  std::vector<std::string> emitted;  // "<event> <payload>"
  std::shared_ptr<window::Windows> windows;
  std::shared_ptr<qv::test::FakeNativeWindow> native = std::make_shared<qv::test::FakeNativeWindow>();
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  std::unique_ptr<DesktopWindow> side;

  void SetUp() override {
    window::WindowEventSink sink;
    sink.listens = [](std::string_view, std::string_view) { return false; };
    sink.emit = [this](std::string_view, std::string_view event, std::string_view payload) {
      emitted.push_back(std::string(event) + " " + std::string(payload));
    };
    windows = std::make_shared<window::Windows>(sink, [] {});
    auto record = std::make_shared<window::WindowRecord>();
    record->label = "main";
    record->size = {{1320, 840}, window::LogicalSize{380, 500}, std::nullopt};
    record->native = native;
    windows->add(record);
    side = std::make_unique<DesktopWindow>(loop, windows, desktop, "main", desktop->primary_monitor());
  }

  // Starts a drag on the loop and runs the loop long enough for the drag to read every pointer
  // reading it was given.
  void drag_on_the_loop() {
    loop->post([&] { side->start_drag(); });
    std::thread stop([&] {
      std::this_thread::sleep_for(300ms);
      loop->post([&] { loop->quit(0); });
    });
    loop->run();
    stop.join();
  }
};

TEST_F(DesktopWindowFixture, ReadingsBecomeWindowEventsAndTheMinimumIsPutBack) {
  side->update({{300, 120, 1620, 960}, false, false, true});
  EXPECT_TRUE(emitted.empty());  // the first reading is where events start
  side->update({{300, 120, 1640, 970}, false, false, true});
  side->update({{310, 120, 1650, 970}, false, false, false});
  EXPECT_EQ(emitted, (std::vector<std::string>{R"(shell://resize {"width":1340,"height":850})",
                                               R"(shell://move {"x":310,"y":120})", "shell://blur false"}));
  EXPECT_TRUE(native->bounds.empty());
  // Sized below 380 by 500 past the window manager: put back, keeping the top-left corner.
  side->update({{310, 120, 510, 320}, false, false, false});
  EXPECT_EQ(native->bounds, (std::vector<Rect>{{310, 120, 690, 620}}));
}

TEST_F(DesktopWindowFixture, ADragFollowsThePointerUntilItsButtonIsReleased) {
  side->update({{300, 120, 1620, 960}, false, false, true, 0x400002});
  desktop->pointer_readings = {
      {{500, 140}, true}, {{510, 150}, true}, {{510, 150}, true}, {{560, 240}, true}, {{600, 100}, false}};
  drag_on_the_loop();
  // Moved by the pointer's distance from the press, once a place; nothing after the release.
  using Move = std::pair<std::uint64_t, Point>;
  EXPECT_EQ(desktop->moves, (std::vector<Move>{{0x400002, {310, 130}}, {0x400002, {360, 220}}}));
  EXPECT_FALSE(side->dragging());
}

TEST_F(DesktopWindowFixture, ADragStartsFromWhereTheButtonWentDown) {
  side->update({{300, 120, 1620, 960}, false, false, true, 0x400002});
  // The pointer has travelled 100 px since the press by the time the drag is asked for.
  desktop->press = Point{500, 140};
  desktop->pointer_readings = {{{600, 140}, true}, {{600, 140}, true}, {{650, 160}, true}, {{650, 160}, false}};
  drag_on_the_loop();
  using Move = std::pair<std::uint64_t, Point>;
  EXPECT_EQ(desktop->moves, (std::vector<Move>{{0x400002, {400, 120}}, {0x400002, {450, 140}}}));
}

TEST_F(DesktopWindowFixture, APressOutsideTheWindowIsNotTheDragsStart) {
  side->update({{300, 120, 1620, 960}, false, false, true, 0x400002});
  desktop->press = Point{1700, 140};  // held down elsewhere while the page asks for a drag
  desktop->pointer_readings = {{{600, 140}, true}, {{600, 140}, true}, {{650, 160}, true}, {{650, 160}, false}};
  drag_on_the_loop();
  using Move = std::pair<std::uint64_t, Point>;
  EXPECT_EQ(desktop->moves, (std::vector<Move>{{0x400002, {350, 140}}}));
}

TEST_F(DesktopWindowFixture, NoDragOnceTheButtonIsUpOrWhileMaximised) {
  side->update({{300, 120, 1620, 960}, false, false, true});
  desktop->pointer_readings = {{{500, 140}, false}};
  side->start_drag();
  EXPECT_FALSE(side->dragging());
  side->update({{0, 0, 1920, 1080}, false, true, true});
  desktop->pointer_readings = {{{500, 140}, true}};
  side->start_drag();
  EXPECT_FALSE(side->dragging());
}

TEST_F(DesktopWindowFixture, TheEnginesOwnScaleHoldsOnceItAnswers) {
  std::vector<double> told;
  auto with_check = [&] {
    return std::make_unique<DesktopWindow>(loop, windows, desktop, "main", desktop->primary_monitor(),
                                           [&](double scale) { told.push_back(scale); });
  };
  // The engine draws at 1.5 where the settings promised 1: told once, and limits follow it.
  native->now = qv::test::sample_metrics();
  native->now.scale = 1.5;
  side = with_check();
  side->update({{300, 120, 2280, 1380}, false, false, true});
  side->update({{300, 120, 2280, 1380}, false, false, true});
  EXPECT_EQ(told, (std::vector<double>{1.5}));
  EXPECT_EQ(side->scale(), 1.5);
  side->update({{300, 120, 800, 800}, false, false, true});  // below 570 by 750 physical
  EXPECT_EQ(native->bounds.back(), (Rect{300, 120, 870, 870}));
  // The same scale: nothing to tell.
  told.clear();
  native->now.scale = 1.0;
  side = with_check();
  side->update({{300, 120, 1620, 960}, false, false, true});
  EXPECT_TRUE(told.empty());
  // A page that does not answer is asked again on the next readings, a few times only.
  native->failure = "busy";
  side = with_check();
  for (int i = 0; i < 8; ++i) side->update({{300, 120, 1620, 960}, false, false, true});
  native->failure.reset();
  native->now.scale = 2.0;
  side->update({{300, 120, 1620, 960}, false, false, true});
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(side->scale(), 1.0);
}

}  // namespace
}  // namespace qv::shell::app
