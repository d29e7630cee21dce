#include "src/lib/run.h"

#include <cstdlib>

namespace qv {

void run() { std::_Exit(0); }

}  // namespace qv
