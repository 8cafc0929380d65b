#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "platform/win32/handles.hpp"

namespace velquor::platform::win32 {

// Scales a square RGBA image to another size by nearest neighbour: the
// icon is pixel art, which blending would blur.
std::vector<std::uint8_t> scale_rgba(std::span<const std::uint8_t> rgba, int from, int to);

// An icon with an alpha channel from a square RGBA image, scaled to `size`.
// The error is the system's error code.
std::expected<UniqueIcon, DWORD> icon_from_rgba(std::span<const std::uint8_t> rgba, int from,
                                                int size);

}  // namespace velquor::platform::win32
