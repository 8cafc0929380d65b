#pragma once

#include <X11/Xlib.h>

#include <array>
#include <string>

#include "ports/global_shortcuts.hpp"

namespace velquor::platform::x11 {

// Which X modifier bit carries Alt, Super and NumLock on this server. Control,
// Shift and Lock have fixed bits of their own.
struct ModifierBits {
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  unsigned num_lock = Mod2Mask;
};

// Reads the bits from the server's keymap; a modifier the keymap does not bind
// keeps the usual bit shown above.
ModifierBits modifier_bits(Display* display);

// The X modifier mask of a modifier set.
unsigned x_mask(ports::Modifiers modifiers, const ModifierBits& bits);

// The four states a shortcut is grabbed in: none, Lock, NumLock and both, so
// that Caps Lock or Num Lock being on never hides the shortcut.
std::array<unsigned, 4> lock_variants(const ModifierBits& bits);

// The modifiers of an event's state that decide a match: Shift, Control and
// Mod1 to Mod5, without Lock and NumLock, pointer buttons or the XKB group.
unsigned deciding_modifiers(unsigned state, const ModifierBits& bits);

// A shortcut as people write it: "Control+Alt+Digit2".
std::string describe(const ports::Shortcut& shortcut);

}  // namespace velquor::platform::x11
