// First placement through the engine, following the window (events, size limits), the window
// store and the missing-runtime text.
#include <gtest/gtest.h>

#include "shell/window/missing_runtime.h"
#include "shell/window/tracking.h"
#include "shell/window/windows.h"
#include "window_fake_native.h"

namespace {

using namespace qv::shell::window;

const SizeRequest kMain{{1320, 840}, LogicalSize{380, 500}, std::nullopt};

Monitor monitor(Rect work, double scale) { return Monitor{std::nullopt, scale, {0, 0, 1920, 1080}, work}; }

TEST(InitialBounds, CentresTheClientSizeAndAddsTheEnginesFrame) {
  // 96 DPI, work area 1920 by 1040: outer corner at (300, 100), client 1320 by 840.
  EXPECT_EQ(initial_outer_bounds(kMain, monitor({0, 0, 1920, 1040}, 1.0), {0, 0}), (Rect{300, 100, 1620, 940}));
  EXPECT_EQ(initial_outer_bounds(kMain, monitor({0, 0, 1920, 1040}, 1.0), {2, 36}), (Rect{300, 100, 1622, 976}));
  // 144 DPI: a client of 1980 by 1260 physical pixels; 1921 halves toward zero.
  EXPECT_EQ(initial_outer_bounds(kMain, monitor({0, 0, 2880, 1560}, 1.5), {0, 0}), (Rect{450, 150, 2430, 1410}));
  EXPECT_EQ(initial_outer_bounds(kMain, monitor({0, 0, 1921, 1040}, 1.0), {0, 0}).left, 300);
  // Too wide for the work area: overhangs on both sides, not pulled back.
  EXPECT_EQ(initial_outer_bounds(kMain, monitor({0, 0, 1279, 1040}, 1.0), {0, 0}).left, -20);
  // An unreadable monitor gives an empty area at (0, 0).
  EXPECT_EQ(initial_outer_bounds(kMain, Monitor{}, {0, 0}), (Rect{-660, -420, 660, 420}));
  EXPECT_EQ(dpi_for_scale(1.25), 120u);
  EXPECT_EQ(dpi_for_scale(0), 96u);
}

TEST(Follow, SendsWindowEventsForChanges) {
  WindowMetrics a = qv::test::sample_metrics();
  EXPECT_TRUE(follow(std::nullopt, a, kMain).events.empty());  // the first reading sends nothing
  EXPECT_TRUE(follow(a, a, kMain).events.empty());

  WindowMetrics b = a;
  b.inner = {1000, 700};
  b.outer = {310, 90, 1310, 830};
  b.focused = false;
  auto out = follow(a, b, kMain);
  EXPECT_EQ(out.events, (std::vector<WindowEvent>{{kResizeEvent, R"({"width":1000,"height":700})"},
                                                  {kMoveEvent, R"({"x":310,"y":90})"},
                                                  {kBlurEvent, "false"}}));
  EXPECT_FALSE(out.reapply);
  EXPECT_EQ(follow(b, a, kMain).events.back(), (WindowEvent{kFocusEvent, "true"}));
}

TEST(Follow, BringsTheClientAreaBackToItsMinimum) {
  WindowMetrics m = qv::test::sample_metrics();
  m.outer = {10, 20, 310, 520};  // 300 by 500 outside, 300 by 460 inside
  m.inner = {300, 460};
  EXPECT_EQ(follow(std::nullopt, m, kMain).reapply, (Rect{10, 20, 390, 560}));
  // At 120 DPI the minimum is 475 by 625 physical pixels.
  m.scale = 1.25;
  m.inner = {475, 624};
  EXPECT_EQ(follow(std::nullopt, m, kMain).reapply, (Rect{10, 20, 310, 521}));
  m.inner = {475, 625};
  EXPECT_FALSE(follow(std::nullopt, m, kMain).reapply);
  // Only a window in the normal state is corrected.
  m.inner = {100, 100};
  for (WindowState s : {WindowState::minimized, WindowState::maximized, WindowState::fullscreen}) {
    m.state = s;
    EXPECT_FALSE(follow(std::nullopt, m, kMain).reapply);
  }
  // A maximum shrinks.
  m.state = WindowState::normal;
  m.inner = {1100, 1050};
  SizeRequest capped = kMain;
  capped.max = LogicalSize{800, 800};  // 1000 by 1000 at 1.25
  EXPECT_EQ(follow(std::nullopt, m, capped).reapply, (Rect{10, 20, 210, 470}));
}

TEST(FirstBounds, CentredWithNoFrameOrAtTheGivenPosition) {
  EXPECT_EQ(first_outer_bounds(kMain, monitor({0, 0, 1920, 1040}, 1.0), std::nullopt, std::nullopt),
            (Rect{300, 100, 1620, 940}));
  // A panel on the left moves the centre; 144 DPI scales the client area.
  EXPECT_EQ(first_outer_bounds(kMain, monitor({100, 0, 2980, 1560}, 1.5), std::nullopt, std::nullopt),
            (Rect{550, 150, 2530, 1410}));
  // A logical position given by the definition, scaled; the other coordinate stays centred.
  EXPECT_EQ(first_outer_bounds(kMain, monitor({0, 0, 1920, 1040}, 1.5), 10.0, std::nullopt),
            (Rect{15, -110, 1995, 1150}));
}

TEST(DesktopMetrics, AMinimisedWindowDoesNotMoveAndItsFocusStillCounts) {
  const Monitor m = monitor({0, 0, 1920, 1040}, 1.0);
  DesktopState normal{{300, 100, 1620, 940}, false, false, true};
  const WindowMetrics first = desktop_metrics(normal, std::nullopt, m);
  EXPECT_EQ(first.inner, (Size{1320, 840}));
  EXPECT_EQ(first.inner_position, (Point{300, 100}));

  // Minimised: the window manager may report any place for it; no move, but the blur is news.
  DesktopState minimised{{-32000, -32000, -31840, -31970}, true, false, false};
  const WindowMetrics hidden = desktop_metrics(minimised, first, m);
  EXPECT_EQ(hidden.state, WindowState::minimized);
  EXPECT_EQ(follow(first, hidden, kMain).events, (std::vector<WindowEvent>{{kBlurEvent, "false"}}));
  EXPECT_FALSE(follow(first, hidden, kMain).reapply);
  // Restored where it was: nothing moved.
  const WindowMetrics back = desktop_metrics(normal, hidden, m);
  EXPECT_EQ(follow(hidden, back, kMain).events, (std::vector<WindowEvent>{{kFocusEvent, "true"}}));

  DesktopState maximised{{0, 0, 1920, 1040}, false, true, true};
  EXPECT_EQ(desktop_metrics(maximised, back, m).state, WindowState::maximized);
}

TEST(Windows, LabelsAreUniqueAndTheLastWindowGoneEndsTheRun) {
  int ended = 0;
  std::vector<std::string> events;
  Windows windows({nullptr, [&](std::string_view l, std::string_view e,
                                std::string_view) { events.push_back(std::string(l) + " " + std::string(e)); }},
                  [&] { ++ended; });
  auto add = [&](std::string label) {
    auto r = std::make_shared<WindowRecord>();
    r->label = std::move(label);
    windows.add(r);
  };
  EXPECT_TRUE(windows.check_label_free("main"));
  add("main");
  add("second");
  EXPECT_EQ(windows.check_label_free("main").error(), "a window with label `main` already exists");
  EXPECT_EQ(windows.request_close("nope"), Windows::CloseOutcome::not_found);
  windows.window_gone("main");  // the user closed it
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(windows.request_close("second"), Windows::CloseOutcome::destroyed);  // no listener sink: closes
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"main shell://destroyed", "second shell://destroyed"}));
  windows.window_gone("second");
  EXPECT_EQ(ended, 1);
}

TEST(MissingRuntime, DialogTextHasThreeParagraphs) {
  EXPECT_EQ(missing_runtime_text(),
            "Could not find the WebView2 Runtime.\n\n"
            "Make sure the runtime is installed or download it from "
            "https://www.chromium.org/getting-involved/download-chromium/\n\n"
            "You may have it installed on another user account, but it is not available for this one.");
}

}  // namespace
