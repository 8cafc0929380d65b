// The tray's pure conversions: pixel format and menu labels.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "desktop/tray.hpp"
#include "platform/freedesktop/sni_pixmap.hpp"
#include "platform/freedesktop/tray_menu.hpp"

namespace velquor::platform::freedesktop {
namespace {

TEST(TrayPixmap, ReordersEachPixelToAlphaRedGreenBlue) {
  const std::array<std::uint8_t, 8> rgba{0x11, 0x22, 0x33, 0x44, 0xa0, 0xb0, 0xc0, 0xd0};
  auto image = to_argb32(base::Icon{2, 1, rgba});
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  const std::vector<std::uint8_t> expected{0x44, 0x11, 0x22, 0x33, 0xd0, 0xa0, 0xb0, 0xc0};
  EXPECT_EQ(image->argb, expected);
}

TEST(TrayPixmap, RefusesABufferThatDoesNotMatchTheSize) {
  const std::array<std::uint8_t, 12> rgba{};
  struct Case {
    int width, height;
    std::size_t bytes;
  };
  const std::array<Case, 5> cases{{{2, 2, 12}, {1, 1, 12}, {0, 3, 0}, {3, 0, 0}, {-1, 3, 12}}};
  for (const Case& c : cases) {
    EXPECT_FALSE(to_argb32(base::Icon{c.width, c.height, std::span(rgba).first(c.bytes)}))
        << c.width << "x" << c.height << " with " << c.bytes << " bytes";
  }
}

TEST(TrayMenuLabel, DoublesUnderscoresSoNoneIsAMnemonic) {
  struct Case {
    const char* text;
    const char* label;
  };
  const std::array<Case, 5> cases{{
      {"Open Velquor", "Open Velquor"},
      {"Quit_Now", "Quit__Now"},
      {"_", "__"},
      {"a__b", "a____b"},
      {"", ""},
  }};
  for (const Case& c : cases) EXPECT_EQ(menu_label(c.text), c.label) << c.text;
}

TEST(TrayMenuRows, AMenuWithoutUsableIdsIsRefused) {
  const std::array<ports::MenuEntry, 2> repeated{{
      {ports::MenuEntryKind::Item, "open", "Open"},
      {ports::MenuEntryKind::Item, "open", "Again"},
  }};
  EXPECT_FALSE(TrayMenu::build("/MenuBar", repeated, {}).has_value());
  const std::array<ports::MenuEntry, 1> nameless{{{ports::MenuEntryKind::Item, "", "Text"}}};
  EXPECT_FALSE(TrayMenu::build("/MenuBar", nameless, {}).has_value());
  EXPECT_FALSE(TrayMenu::build("not a path", desktop::kTrayMenu, {}).has_value());
}

}  // namespace
}  // namespace velquor::platform::freedesktop
