// A native window for tests: fixed metrics, and a record of what it was asked to do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/window/native_window.h"

namespace qv::test {

class FakeNativeWindow : public shell::window::NativeWindow {
 public:
  shell::window::WindowMetrics now;
  std::optional<std::string> failure;  // every operation fails with this text when set
  std::vector<shell::window::WindowState> states;
  std::vector<shell::window::Rect> bounds;
  int destroyed = 0;

  std::expected<shell::window::WindowMetrics, std::string> metrics() override {
    if (failure) return std::unexpected(*failure);
    return now;
  }
  std::expected<void, std::string> set_state(shell::window::WindowState state) override {
    if (failure) return std::unexpected(*failure);
    states.push_back(state);
    now.state = state;
    return {};
  }
  std::expected<void, std::string> set_outer_bounds(const shell::window::Rect& outer) override {
    if (failure) return std::unexpected(*failure);
    bounds.push_back(outer);
    now.outer = outer;
    return {};
  }
  void destroy() override { ++destroyed; }
};

// The main window's metrics on a 1920 by 1080 screen at scale 1 with a 40-pixel panel.
inline shell::window::WindowMetrics sample_metrics() {
  shell::window::WindowMetrics m;
  m.outer = {300, 100, 1620, 980};
  m.inner_position = {300, 140};
  m.inner = {1320, 840};
  m.scale = 1.0;
  m.focused = true;
  m.monitor = {std::nullopt, 1.0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  return m;
}

}  // namespace qv::test
