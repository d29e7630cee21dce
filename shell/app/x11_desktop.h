// The desktop of an X11 display, for the shell's windows.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/window/desktop.h"

namespace qv::shell::app {

// Connects to the X display; fails with plain words where there is none (headless runs, a
// Wayland session without XWayland).
std::expected<std::unique_ptr<window::Desktop>, std::string> connect_x11_desktop();

}  // namespace qv::shell::app
