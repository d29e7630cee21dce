/*
 * Opens the desktop's one connection and checks that it is alive before each move and whenever
 * lost() is asked.
 */
#include "platform/x11/desktop.h"

#include "platform/x11/watch/watch.h"

namespace qv::x11 {

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::connect() {
  auto c = Connection::open();
  if (!c) return std::unexpected(std::move(c.error()));
  return std::unique_ptr<Desktop>(new Desktop(std::move(*c)));
}

void Desktop::move(WindowId window, int x, int y) {
  // On a dead socket the move is skipped without a word; lost() reports why.
  if (!c_->alive()) return;
  move_resize(*c_, window, x, y);
  c_->flush();
}

std::optional<std::string> Desktop::lost() {
  if (c_->alive()) return std::nullopt;
  return "the X display " + c_->name() + " was lost";
}

}  // namespace qv::x11
