#pragma once

#include <cstdint>
#include <vector>

namespace velquor::ports {

// An image as the shell keeps it: 8-bit RGBA, rows top to bottom, not
// premultiplied.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace velquor::ports
