/*
 * Checks that an icon's size and buffer agree, then moves each pixel's alpha byte to the front.
 */
#include "platform/freedesktop/sni_pixmap.hpp"

#include <cstddef>

namespace velquor::platform::freedesktop {

std::expected<Argb32Image, std::string> to_argb32(const base::Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0) return std::unexpected("tray icon has no size");
  // Both factors are widened before multiplying; as int, 50000 by 50000 would overflow.
  const auto pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (icon.rgba.size() != pixels * 4) {
    return std::unexpected("tray icon holds " + std::to_string(icon.rgba.size()) +
                           " bytes, not " + std::to_string(pixels * 4));
  }
  Argb32Image image{icon.width, icon.height, std::vector<std::uint8_t>(pixels * 4)};
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &icon.rgba[i * 4];
    std::uint8_t* out = &image.argb[i * 4];
    // The bytes 10 20 30 FF become FF 10 20 30.
    out[0] = in[3];
    out[1] = in[0];
    out[2] = in[1];
    out[3] = in[2];
  }
  return image;
}

}  // namespace velquor::platform::freedesktop
