// The shortcut component's pure parts: key names, modifier masks, naming
// and the held-key bookkeeping.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>

#include "desktop/shortcuts.hpp"
#include "platform/x11/held_keys.hpp"
#include "platform/x11/modifier_masks.hpp"
#include "platform/x11/physical_keys.hpp"

namespace velquor::platform::x11 {
namespace {

using ports::Modifier;

TEST(PhysicalKeys, CodesOfTheMainBlockMapToXkbKeyNames) {
  struct Case {
    const char* code;
    const char* name;
  };
  // XKB names a key by its row and its place in the row. K is the eighth key of the home row,
  // hence AC08, and 0 comes after 9 on the digit row, hence AE10 and not AE00.
  const std::array<Case, 7> cases{{
      {"KeyK", "AC08"}, {"Digit1", "AE01"}, {"Digit2", "AE02"}, {"Digit3", "AE03"},
      {"Digit4", "AE04"}, {"KeyA", "AC01"}, {"Digit0", "AE10"},
  }};
  for (const Case& c : cases) {
    const auto name = xkb_key_name(c.code);
    ASSERT_TRUE(name.has_value()) << c.code;
    EXPECT_EQ(*name, c.name) << c.code;
  }
  // The whole code must match with its case: "keyk" and a bare "K" give no name.
  for (const char* unknown : {"Numpad1", "keyk", "K", "", "F1"}) {
    EXPECT_FALSE(xkb_key_name(unknown).has_value()) << unknown;
  }
}

TEST(ModifierMasks, EachShortcutHasItsExactMask) {
  const ModifierBits bits{};  // Alt on Mod1, Super on Mod4, NumLock on Mod2
  EXPECT_EQ(x_mask(desktop::kShortcuts[0].modifiers, bits), static_cast<unsigned>(ControlMask));
  for (std::size_t i = 1; i < desktop::kShortcuts.size(); ++i) {
    EXPECT_EQ(x_mask(desktop::kShortcuts[i].modifiers, bits), ControlMask | Mod1Mask);
  }
  // The order is Alt, Super, NumLock. Alt and Super follow the bits they are given, while Shift
  // and Control keep their fixed X masks.
  const ModifierBits moved{Mod3Mask, Mod5Mask, Mod4Mask};
  EXPECT_EQ(x_mask(Modifier::Alt | Modifier::Super, moved), Mod3Mask | Mod5Mask);
  EXPECT_EQ(x_mask(Modifier::Shift | Modifier::Control, moved), ShiftMask | ControlMask);
}

TEST(ModifierMasks, LockVariantsCoverCapsAndNumLock) {
  const ModifierBits bits{};
  // An X key grab matches the modifier state exactly, so a shortcut needs one grab for each
  // combination of the two locks. The array comparison also fixes their order.
  const std::array<unsigned, 4> expected{0u, LockMask, Mod2Mask, LockMask | Mod2Mask};
  EXPECT_EQ(lock_variants(bits), expected);
}

TEST(ModifierMasks, OnlyRealModifiersDecideAMatch) {
  const ModifierBits bits{};
  struct Case {
    unsigned state;
    unsigned deciding;
  };
  // Locks, mouse buttons and the keyboard group drop out of the state. Shift stays, so
  // Control+Shift+K is not taken for Control+K.
  const std::array<Case, 6> cases{{
      {ControlMask, ControlMask},
      {ControlMask | LockMask, ControlMask},
      {ControlMask | Mod2Mask, ControlMask},
      {ControlMask | Mod1Mask | LockMask | Mod2Mask | Button1Mask, ControlMask | Mod1Mask},
      {ControlMask | ShiftMask, ControlMask | ShiftMask},
      {ControlMask | (1u << 13), ControlMask},  // XKB group 2
  }};
  for (const Case& c : cases) EXPECT_EQ(deciding_modifiers(c.state, bits), c.deciding) << c.state;
}

TEST(ModifierMasks, ShortcutsAreNamedAsPeopleWriteThem) {
  EXPECT_EQ(describe(desktop::kShortcuts[0]), "Control+KeyK");
  EXPECT_EQ(describe(desktop::kShortcuts[2]), "Control+Alt+Digit2");
  // Shift is written before Super although the flags are given the other way round, so the order
  // does not depend on the caller.
  EXPECT_EQ(describe({Modifier::Super | Modifier::Shift, "KeyA"}), "Shift+Super+KeyA");
}

TEST(HeldKeys, AHeldKeyPressesOnceAndReleasesAsWhatItWasPressedAs) {
  HeldKeys held;
  EXPECT_TRUE(held.press(45, 0));
  EXPECT_FALSE(held.press(45, 0));  // auto-repeat
  // The repeated press is ignored together with its new value, so the release of key 45 below
  // still gives 0 and not 3.
  EXPECT_FALSE(held.press(45, 3));  // modifiers changed while held
  EXPECT_TRUE(held.press(10, 1));
  EXPECT_EQ(held.release(45), std::optional<std::size_t>(0));
  EXPECT_EQ(held.release(45), std::nullopt);
  EXPECT_EQ(held.release(99), std::nullopt);
  EXPECT_TRUE(held.press(45, 0));  // a new press after the release
  // Key 10 kept its own value while key 45 was pressed and released around it.
  EXPECT_EQ(held.release(10), std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace velquor::platform::x11
