#include "shell/app/x11_desktop.h"

#include <cctype>
#include <vector>

#include "platform/x11/desktop.h"

namespace qv::shell::app {
namespace {

window::Rect rect(const x11::Box& b) { return {b.x, b.y, b.x + b.width, b.y + b.height}; }

class X11Desktop final : public window::Desktop {
 public:
  explicit X11Desktop(std::unique_ptr<x11::Desktop> desktop) : desktop_(std::move(desktop)) {}

  window::Monitor primary_monitor() override {
    const x11::Screen s = desktop_->screen();
    return window::Monitor{std::nullopt, s.scale, rect(s.bounds), rect(s.work_area)};
  }

  window::PointerReading pointer() override {
    const x11::Pointer p = desktop_->pointer();
    return {{p.x, p.y}, p.primary_down};
  }

  std::expected<void, std::string> watch(pid_t pid, window::DesktopLook look,
                                         std::function<void(const window::DesktopState&)> on_state) override {
    x11::WindowLook x;
    x.undecorated = look.frameless;
    x.min_width = look.min_inner.width;
    x.min_height = look.min_inner.height;
    x.title = std::move(look.title);
    x.res_class = look.class_name;
    x.res_name = look.class_name;
    for (char& c : x.res_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (look.icon) x.icon = x11::icon_cardinals(look.icon->width, look.icon->height, look.icon->pixels);
    auto watch = x11::WindowWatch::start(pid, std::move(x), [on_state = std::move(on_state)](const x11::WindowState& s) {
      on_state(window::DesktopState{rect(s.outer), s.minimized, s.maximized, s.focused});
    });
    if (!watch) return std::unexpected(std::move(watch.error()));
    watches_.push_back(std::move(*watch));
    return {};
  }

 private:
  std::unique_ptr<x11::Desktop> desktop_;
  std::vector<std::unique_ptr<x11::WindowWatch>> watches_;
};

}  // namespace

std::expected<std::unique_ptr<window::Desktop>, std::string> connect_x11_desktop() {
  auto desktop = x11::Desktop::connect();
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  return std::make_unique<X11Desktop>(std::move(*desktop));
}

}  // namespace qv::shell::app
