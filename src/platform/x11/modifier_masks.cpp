/*
 * Turns modifier sets into X modifier masks and shortcuts into readable text. The bits read by
 * modifier_bits() are passed into the mask functions, so a mask built for grabbing and one taken
 * from an event compare equal only when both used the same bits.
 */
#include "platform/x11/modifier_masks.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <string_view>

namespace velquor::platform::x11 {

namespace {

struct ModifierName {
  ports::Modifier modifier;
  std::string_view name;
};

// In the order people write them.
constexpr std::array<ModifierName, 4> kModifierNames{{
    {ports::Modifier::Control, "Control"},
    {ports::Modifier::Alt, "Alt"},
    {ports::Modifier::Shift, "Shift"},
    {ports::Modifier::Super, "Super"},
}};

bool has(ports::Modifiers set, ports::Modifier modifier) {
  return (set.bits & static_cast<std::uint8_t>(modifier)) != 0;
}

unsigned bit_of(Display* display, KeySym symbol, unsigned fallback) {
  const unsigned mask = XkbKeysymToModifiers(display, symbol);
  // Only a single real modifier bit identifies the modifier unambiguously.
  const unsigned real = mask & (Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask);
  // `real & (real - 1)` clears the lowest set bit, so zero means one bit at most. Mod1Mask gives 8
  // & 7 = 0 and is kept; Mod1Mask with Mod4Mask gives 72 & 71 = 64 and takes the fallback.
  return real != 0 && (real & (real - 1)) == 0 ? real : fallback;
}

}  // namespace

ModifierBits modifier_bits(Display* display) {
  return ModifierBits{bit_of(display, XK_Alt_L, Mod1Mask), bit_of(display, XK_Super_L, Mod4Mask),
                      bit_of(display, XK_Num_Lock, Mod2Mask)};
}

unsigned x_mask(ports::Modifiers modifiers, const ModifierBits& bits) {
  unsigned mask = 0;
  if (has(modifiers, ports::Modifier::Control)) mask |= ControlMask;
  if (has(modifiers, ports::Modifier::Alt)) mask |= bits.alt;
  if (has(modifiers, ports::Modifier::Shift)) mask |= ShiftMask;
  if (has(modifiers, ports::Modifier::Super)) mask |= bits.super;
  return mask;
}

std::array<unsigned, 4> lock_variants(const ModifierBits& bits) {
  return {0u, static_cast<unsigned>(LockMask), bits.num_lock, LockMask | bits.num_lock};
}

unsigned deciding_modifiers(unsigned state, const ModifierBits& bits) {
  constexpr unsigned kModifiers =
      ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
  // With the default bits, Control+Alt pressed under Caps Lock and Num Lock arrives as 4 + 8 + 2 +
  // 16 = 30 and leaves 12, the value x_mask() gives for Control+Alt.
  return state & kModifiers & ~bits.num_lock;
}

std::string describe(const ports::Shortcut& shortcut) {
  std::string text;
  for (const ModifierName& row : kModifierNames) {
    if (!has(shortcut.modifiers, row.modifier)) continue;
    text += row.name;
    text += '+';
  }
  text += shortcut.code;
  return text;
}

}  // namespace velquor::platform::x11
