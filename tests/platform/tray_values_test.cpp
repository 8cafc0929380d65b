// The tray's pure conversions: pixel format, menu labels and the menus the
// dbusmenu builder refuses.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "desktop/tray.hpp"
#include "platform/freedesktop/sni_pixmap.hpp"
#include "platform/freedesktop/dbus_menu.hpp"

namespace velquor::platform::freedesktop {
namespace {

TEST(TrayPixmap, ReordersEachPixelToAlphaRedGreenBlue) {
  // All eight bytes differ, so any swapped channel or pixel shows. The first pixel, 11 22 33 44,
  // becomes 44 11 22 33.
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
  // The buffer must fit exactly: 2 by 2 needs 16 bytes, so 12 are too few, and 1 by 1 needs 4, so
  // 12 are too many. For a zero width or height the 0 bytes do agree with the product, yet an
  // empty image is refused as well, as is a negative side.
  const std::array<Case, 5> cases{{{2, 2, 12}, {1, 1, 12}, {0, 3, 0}, {3, 0, 0}, {-1, 3, 12}}};
  for (const Case& c : cases) {
    EXPECT_FALSE(to_argb32(base::Icon{c.width, c.height, std::span(rgba).first(c.bytes)}))
        << c.width << "x" << c.height << " with " << c.bytes << " bytes";
  }
}

// In a menu label a single underscore marks the next character as a mnemonic and a double one
// prints as itself. Each underscore is doubled separately, so two become four.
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

// Every row that can be chosen must name one item, wherever it sits, or a
// choice could not be told apart; a refused menu is never exported.
TEST(TrayMenuRows, AMenuWithoutUsableItemsIsRefused) {
  using ports::MenuItemKind;
  using ports::MenuRow;
  const auto menu = [](std::vector<MenuRow> rows) { return ports::MenuSnapshot{7, std::move(rows)}; };
  // Item 0 names nothing and is refused for ordinary and check rows alike. The last case repeats
  // item 1 one level down, so uniqueness covers the whole tree and not just one level.
  const std::array<std::pair<const char*, ports::MenuSnapshot>, 4> cases{{
      {"repeated", menu({{.item = 1, .text = "Open"}, {.item = 1, .text = "Again"}})},
      {"nameless", menu({{.item = 0, .text = "Text"}})},
      {"nameless check", menu({{.item = 0, .kind = MenuItemKind::Check, .text = "Watch"}})},
      {"repeated in a submenu",
       menu({{.item = 1, .text = "Open"},
             {.item = 2, .kind = MenuItemKind::Submenu, .text = "More", .submenu = {{.item = 1, .text = "Open"}}}})},
  }};
  for (const auto& [name, rows] : cases) EXPECT_FALSE(DbusMenu::create("/MenuBar", rows, {}).has_value()) << name;
  // The menu is a usable one here, so only the malformed object path can cause the refusal.
  EXPECT_FALSE(DbusMenu::create("not a path", desktop::tray_menu(), {}).has_value());
}

}  // namespace
}  // namespace velquor::platform::freedesktop
