// Prints the drag-region script as the window set injects it, for the page test.
#include <iostream>

#include "shell/commands/window.h"

int main() {
  std::cout << qv::shell::commands::drag_region_script();
  return 0;
}
