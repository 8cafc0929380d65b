/*
 * Packs RGBA bytes into the array of longs that a format-32 X property takes, then queues it as a
 * property change. An empty vector from the first step makes the second do nothing.
 */
#include "platform/x11/window_icon.hpp"

#include <X11/Xatom.h>

#include <cstddef>
#include <limits>

namespace velquor::platform::x11 {

std::vector<unsigned long> net_wm_icon(const base::Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0) return {};
  const auto pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (icon.rgba.size() != pixels * 4) return {};
  std::vector<unsigned long> items;
  items.reserve(pixels + 2);
  items.push_back(static_cast<unsigned long>(icon.width));
  items.push_back(static_cast<unsigned long>(icon.height));
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &icon.rgba[i * 4];
    // Alpha moves from the last byte to the top: bytes 10 20 30 FF (hex) become 0xFF102030.
    items.push_back(static_cast<unsigned long>(in[3]) << 24 | static_cast<unsigned long>(in[0]) << 16 |
                    static_cast<unsigned long>(in[1]) << 8 | static_cast<unsigned long>(in[2]));
  }
  return items;
}

void set_net_wm_icon(Display* display, Window window, Atom property, const std::vector<unsigned long>& items) {
  // XChangeProperty takes its element count as an int, so a larger size would not survive the
  // cast.
  if (items.empty() || items.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

}  // namespace velquor::platform::x11
