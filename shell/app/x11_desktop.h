// The desktop of an X11 display, for the shell's windows.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/window/desktop.h"

namespace qv::shell::app {

// Connects to the X display; fails with plain words where there is none (headless runs, a
// Wayland session without XWayland). The engine's connections then pass through a relay of the
// program's, so that the window manager's close requests to the program's windows reach the
// shell; where that relay cannot run, a line on standard error (after `product`) says so and the
// engine keeps those requests.
std::expected<std::unique_ptr<window::Desktop>, std::string> connect_x11_desktop(std::string_view product);

}  // namespace qv::shell::app
