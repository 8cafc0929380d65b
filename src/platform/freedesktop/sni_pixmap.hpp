#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/config.hpp"

namespace velquor::platform::freedesktop {

// One image in the item protocol's pixel format: ARGB32 with every pixel in
// network byte order, that is the bytes A, R, G, B, rows top to bottom.
struct Argb32Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// Converts an 8-bit RGBA image. Fails when the size is not positive or the
// pixel buffer does not hold exactly width * height * 4 bytes.
std::expected<Argb32Image, std::string> to_argb32(const base::Icon& icon);

}  // namespace velquor::platform::freedesktop
