// An RGBA image: the default window icon and any window icon made from pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::shell {

struct IconImage {
  std::vector<std::uint8_t> pixels;  // red, green, blue, alpha per pixel; rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Invariant: pixels.size() == width * height * 4.
};

}  // namespace qv::shell
