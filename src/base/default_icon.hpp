#pragma once

#include <cstdint>
#include <span>

namespace velquor::base {

inline constexpr int kDefaultIconSize = 16;

// The 16 x 16 RGBA default window icon (1,024 bytes): the green prompt ">_"
// on the navy of the local pages. Drawn once from a bitmap mask.
std::span<const std::uint8_t> default_icon_rgba();

}  // namespace velquor::base
