#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform::x11 {

// The XKB key name (four characters or fewer, e.g. "AC08") of a physical key
// named by its W3C UI Events code (e.g. "KeyK"), or nothing for a code this
// table does not know. Key names denote positions on the keyboard, not
// symbols, so "Digit1" is the key of the main block and never the keypad's.
std::optional<std::string_view> xkb_key_name(std::string_view code);

// The keycode the server's current keymap gives the key named `key_name`,
// following the keymap's key aliases. Fails when the display has no XKB or
// no key of that name.
std::expected<KeyCode, std::string> keycode_for_key_name(Display* display,
                                                         std::string_view key_name);

}  // namespace velquor::platform::x11
