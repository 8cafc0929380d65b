// The window icon's property items.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/x11/window_icon.hpp"

namespace velquor::platform::x11 {
namespace {

TEST(WindowIcon, PixelsBecomeArgbItemsAfterTheSize) {
  const std::array<std::uint8_t, 8> rgba{0x11, 0x22, 0x33, 0x44, 0xFF, 0x00, 0x80, 0xFF};
  // Each pixel is packed with alpha in the top byte, so 11 22 33 44 becomes 0x44112233. Xlib takes
  // 32-bit property items as longs, even where a long has 64 bits.
  EXPECT_EQ(net_wm_icon(base::Icon{2, 1, rgba}),
            (std::vector<unsigned long>{2, 1, 0x44112233UL, 0xFFFF0080UL}));
}

TEST(WindowIcon, AnIconWhosePixelsDoNotMatchItsSizeGivesNothing) {
  const std::array<std::uint8_t, 8> rgba{};
  const struct {
    int width, height;
    std::size_t bytes;
  } cases[] = {{0, 2, 8}, {2, -1, 8}, {2, 2, 8}, {1, 1, 8}, {2, 1, 7}};
  // 2 by 2 needs 16 bytes, 1 by 1 only 4, and 2 by 1 is a single byte short with 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.bytes << " bytes");
    EXPECT_TRUE(net_wm_icon(base::Icon{c.width, c.height, {rgba.data(), c.bytes}}).empty());
  }
}

}  // namespace
}  // namespace velquor::platform::x11
