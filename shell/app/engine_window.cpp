/*
 * Answers a window's queries and carries out its commands through the web engine's page,
 * converting between the engine's CSS pixels and physical pixels. The window's position and size
 * come from the engine's bounds call. Scale, client size, screen, work area, focus and theme come
 * from a probe script evaluated in an isolated world of the page, which is made on first use and
 * remade after it fails. State and bounds changes go to the engine, then the change callback runs.
 * Drags go to the desktop window when there is one.
 */
#include "shell/app/engine_window.h"

#include <cmath>

#include "platform/webview/engine.h"
#include "shell/app/desktop_window.h"

namespace qv::embedded {
extern const std::string_view window_probe_js;
}  // namespace qv::embedded

namespace qv::shell::app {

namespace {

using webview::Json;
using window::Rect;
using window::round_half_away;

// The world's name; only the shell evaluates in it.
constexpr std::string_view kWorldName = "shell window";

// A missing or non-numeric field reads as 0, so a partial probe answer gives zero sizes rather
// than an error.
double number(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::int32_t scaled(double value, double scale) { return round_half_away(value * scale); }

// The right and bottom edges are the rounded start plus the rounded extent, so the size does not
// depend on position. At scale 1, left 0.3 and width 0.3 give right 0, not the rounding of 0.6,
// which is 1.
Rect scaled_rect(double left, double top, double width, double height, double scale) {
  const std::int32_t l = scaled(left, scale), t = scaled(top, scale);
  return Rect{l, t, l + scaled(width, scale), t + scaled(height, scale)};
}

window::WindowState from_engine(webview::WindowMode state) {
  switch (state) {
    case webview::WindowMode::minimized:
      return window::WindowState::minimized;
    case webview::WindowMode::maximized:
      return window::WindowState::maximized;
    case webview::WindowMode::fullscreen:
      return window::WindowState::fullscreen;
    case webview::WindowMode::normal:
      break;
  }
  return window::WindowState::normal;
}

webview::WindowMode to_engine(window::WindowState state) {
  switch (state) {
    case window::WindowState::minimized:
      return webview::WindowMode::minimized;
    case window::WindowState::maximized:
      return webview::WindowMode::maximized;
    case window::WindowState::fullscreen:
      return webview::WindowMode::fullscreen;
    case window::WindowState::normal:
      break;
  }
  return webview::WindowMode::normal;
}

}  // namespace

struct EngineWindow::Probe {
  double scale = 1.0;
  double inner_width = 0, inner_height = 0, outer_width = 0, outer_height = 0;
  Rect screen, work_area;  // physical pixels
  bool focused = false;
  bool dark = false;
};

// The world id is cached; 0 means none yet, so a world the engine numbers 0 is refused.
std::expected<long, std::string> EngineWindow::isolated_context() {
  if (context_ != 0) return context_;
  auto world = page_->make_isolated_world(kWorldName, limit_);
  if (!world) return std::unexpected(std::move(world.error().message));
  context_ = *world;
  if (context_ == 0) return std::unexpected(std::string("the web engine made no world for the window queries"));
  return context_;
}

// Any failure clears the cached world. Only a first failure that is not a timeout is retried with
// a fresh world.
std::expected<EngineWindow::Probe, std::string> EngineWindow::probe() {
  // A navigation takes the world away with the document: make a new one once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto context = isolated_context();
    if (!context) return std::unexpected(std::move(context.error()));
    auto r = page_->evaluate_for_value(*context, embedded::window_probe_js, limit_);
    if (!r || r->threw) {
      context_ = 0;
      // A page that does not answer in time is not asked again at once.
      const bool timed_out = !r && r.error().message.starts_with("the web engine did not answer");
      if (attempt == 0 && !timed_out) continue;
      return std::unexpected(r ? std::string("the window query failed in the page") : std::move(r.error().message));
    }
    const Json& v = r->value;
    if (!v.is_object()) return std::unexpected(std::string("the window query gave no answer"));
    Probe p;
    // A missing or non-positive ratio becomes 1.0, so no later division by the scale divides by
    // zero.
    p.scale = number(v, "dpr") > 0 ? number(v, "dpr") : 1.0;
    p.inner_width = number(v, "iw");
    p.inner_height = number(v, "ih");
    p.outer_width = number(v, "ow");
    p.outer_height = number(v, "oh");
    p.screen = scaled_rect(number(v, "sl"), number(v, "st"), number(v, "sw"), number(v, "sh"), p.scale);
    p.work_area = scaled_rect(number(v, "al"), number(v, "at"), number(v, "aw"), number(v, "ah"), p.scale);
    p.focused = v.value("focus", false);
    p.dark = v.value("dark", false);
    return p;
  }
  return std::unexpected(std::string("the window query failed"));
}

std::expected<window::WindowMetrics, std::string> EngineWindow::metrics() {
  // The bounds are in CSS pixels and are scaled by the probe's ratio, so both calls must succeed.
  auto bounds = page_->window_bounds(limit_);  // a hung engine must not hold the loop long
  if (!bounds) return std::unexpected(std::move(bounds.error().message));
  auto p = probe();
  if (!p) return std::unexpected(std::move(p.error()));

  window::WindowMetrics m;
  m.scale = p->scale;
  m.state = from_engine(bounds->state);
  m.outer = scaled_rect(bounds->left, bounds->top, bounds->width, bounds->height, p->scale);
  m.inner = {scaled(p->inner_width, p->scale), scaled(p->inner_height, p->scale)};
  // The engine's frame: equal sides, the rest above the client area.
  const double side = std::max(0.0, (p->outer_width - p->inner_width) / 2);
  const double above = std::max(0.0, p->outer_height - p->inner_height - side);
  m.inner_position = {m.outer.left + scaled(side, p->scale), m.outer.top + scaled(above, p->scale)};
  m.focused = p->focused;
  m.theme = p->dark ? window::ThemeKind::dark : window::ThemeKind::light;
  m.monitor = window::Monitor{std::nullopt, p->scale, p->screen, p->work_area};
  return m;
}

std::expected<window::Size, std::string> EngineWindow::chrome() {
  auto p = probe();
  if (!p) return std::unexpected(std::move(p.error()));
  return window::Size{scaled(std::max(0.0, p->outer_width - p->inner_width), p->scale),
                      scaled(std::max(0.0, p->outer_height - p->inner_height), p->scale)};
}

std::expected<void, std::string> EngineWindow::set_state(window::WindowState state) {
  auto r = page_->set_window_state(to_engine(state));
  // The callback runs even when the engine refuses, so the window is read again either way.
  if (on_changed_) on_changed_();
  if (!r) return std::unexpected(std::move(r.error().message));
  return {};
}

std::expected<void, std::string> EngineWindow::set_outer_bounds(const Rect& outer) {
  auto p = probe();
  // When the probe fails, scale 1 is used and the bounds are passed through unconverted.
  const double scale = p ? p->scale : 1.0;
  // Physical to CSS pixels: left 300 at scale 1.5 becomes 200.
  auto r = page_->set_window_bounds(round_half_away(outer.left / scale), round_half_away(outer.top / scale),
                                    round_half_away(outer.width() / scale), round_half_away(outer.height() / scale));
  if (on_changed_) on_changed_();
  if (!r) return std::unexpected(std::move(r.error().message));
  return {};
}

std::expected<void, std::string> EngineWindow::start_dragging() {
  // Without a desktop window, a drag does nothing and still reports success.
  if (desktop_) desktop_->start_drag();
  return {};
}

// True only after the desktop has given a reading for the window.
bool EngineWindow::reports_changes() const { return desktop_ && desktop_->following(); }

void EngineWindow::destroy() { page_->close(); }

}  // namespace qv::shell::app
