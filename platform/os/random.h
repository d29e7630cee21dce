#pragma once

#include <cstdint>
#include <span>

namespace qv::os {

// Fills the buffer from the system's random generator (getrandom). The generator does not fail
// once the system is up; if it ever does, that is fatal.
void fill_random(std::span<std::uint8_t> buffer);

}  // namespace qv::os
