/*
 * Finds the keycode of a physical key in two steps: a fixed table turns a code into an XKB key
 * name, then the server's keymap is searched for that name. The search asks the server again on
 * each call and caches nothing, so its result holds only for the keymap of that moment.
 */
#include "platform/x11/physical_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBstr.h>

#include <array>
#include <cstring>
#include <utility>

#include "platform/x11/x_handles.hpp"

namespace velquor::platform::x11 {

namespace {

// Codes of the main block as XKB names them: rows AE (digits) to AB (bottom
// letters), counted from the left.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kKeyNames{{
    {"Digit1", "AE01"}, {"Digit2", "AE02"}, {"Digit3", "AE03"}, {"Digit4", "AE04"},
    {"Digit5", "AE05"}, {"Digit6", "AE06"}, {"Digit7", "AE07"}, {"Digit8", "AE08"},
    {"Digit9", "AE09"}, {"Digit0", "AE10"},
    {"KeyQ", "AD01"}, {"KeyW", "AD02"}, {"KeyE", "AD03"}, {"KeyR", "AD04"},
    {"KeyT", "AD05"}, {"KeyY", "AD06"}, {"KeyU", "AD07"}, {"KeyI", "AD08"},
    {"KeyO", "AD09"}, {"KeyP", "AD10"},
    {"KeyA", "AC01"}, {"KeyS", "AC02"}, {"KeyD", "AC03"}, {"KeyF", "AC04"},
    {"KeyG", "AC05"}, {"KeyH", "AC06"}, {"KeyJ", "AC07"}, {"KeyK", "AC08"},
    {"KeyL", "AC09"},
    {"KeyZ", "AB01"}, {"KeyX", "AB02"}, {"KeyC", "AB03"}, {"KeyV", "AB04"},
    {"KeyB", "AB05"}, {"KeyN", "AB06"}, {"KeyM", "AB07"},
}};

// XKB stores key names as four characters, padded with NULs when shorter.
bool same_name(const char (&stored)[XkbKeyNameLength], std::string_view name) {
  // A four-character name such as "AC08" fills the array and has no closing NUL, so the length
  // must be bounded.
  const std::size_t length = strnlen(stored, XkbKeyNameLength);
  return std::string_view(stored, length) == name;
}

}  // namespace

std::optional<std::string_view> xkb_key_name(std::string_view code) {
  for (const auto& [known, name] : kKeyNames) {
    // The view refers to a string literal in the table, so it stays valid after the call.
    if (known == code) return name;
  }
  return std::nullopt;
}

std::expected<KeyCode, std::string> keycode_for_key_name(Display* display,
                                                         std::string_view key_name) {
  KeyboardPtr keyboard(XkbGetMap(display, 0, XkbUseCoreKbd));
  if (!keyboard) return std::unexpected("the X server has no XKB keyboard description");
  // Missing key names are an error, while a keymap without aliases is fine: the alias loop then
  // does not run.
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard.get()) != Success ||
      keyboard->names == nullptr || keyboard->names->keys == nullptr) {
    return std::unexpected("the X server gives no XKB key names");
  }
  const XkbNamesRec& names = *keyboard->names;
  std::string_view wanted = key_name;
  // An alias names another key; resolve it once, as XKB allows no chains.
  for (int i = 0; i < names.num_key_aliases && names.key_aliases != nullptr; ++i) {
    if (same_name(names.key_aliases[i].alias, key_name)) {
      const char* real = names.key_aliases[i].real;
      // This view points into the keyboard description, so `keyboard` must live until the search
      // below ends.
      wanted = std::string_view(real, strnlen(real, XkbKeyNameLength));
      break;
    }
  }
  // The counter is an int because max_key_code can be 255, where a KeyCode would wrap to 0 and
  // never end the loop. If several keys share the name, the lowest keycode wins.
  for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
    if (same_name(names.keys[code].name, wanted)) return static_cast<KeyCode>(code);
  }
  return std::unexpected("the keyboard has no key " + std::string(key_name));
}

}  // namespace velquor::platform::x11
