#include "base/default_icon.hpp"

#include <array>

namespace velquor::base {

namespace {

// '#' is the green mark, '.' the navy background. Rounded corners are left
// transparent so the icon sits well on light and dark panels.
constexpr std::array<const char*, 16> kMask{{
    " .............. ",
    "................",
    "................",
    "..##............",
    "...##...........",
    "....##..........",
    ".....##.........",
    "......##........",
    ".....##.........",
    "....##..........",
    "...##...........",
    "..##....#######.",
    "........#######.",
    "................",
    "................",
    " .............. ",
}};

std::array<std::uint8_t, 16 * 16 * 4> draw() {
  std::array<std::uint8_t, 16 * 16 * 4> px{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>((y * 16 + x) * 4)];
      switch (kMask[static_cast<std::size_t>(y)][x]) {
        case '#': p[0] = 0x00; p[1] = 0xff; p[2] = 0x5a; p[3] = 0xff; break;
        case '.': p[0] = 0x0d; p[1] = 0x17; p[2] = 0x33; p[3] = 0xff; break;
        default: break;  // transparent
      }
    }
  }
  return px;
}

}  // namespace

std::span<const std::uint8_t> default_icon_rgba() {
  static const std::array<std::uint8_t, 16 * 16 * 4> pixels = draw();
  return pixels;
}

}  // namespace velquor::base
