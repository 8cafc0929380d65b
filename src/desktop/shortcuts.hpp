#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velquor::desktop {

enum class Modifier : std::uint8_t { Control = 1, Alt = 2, Shift = 4, Super = 8 };

// A set of modifiers as bit flags of Modifier.
struct Modifiers {
  std::uint8_t bits = 0;
  bool operator==(const Modifiers&) const = default;
};
constexpr Modifiers operator|(Modifier a, Modifier b) {
  return {static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b))};
}
constexpr Modifiers only(Modifier m) { return {static_cast<std::uint8_t>(m)}; }

// A global shortcut: a modifier set and a physical key named by its W3C UI
// Events code ("KeyK", "Digit1").
struct Shortcut {
  Modifiers modifiers;
  std::string_view code;
  bool operator==(const Shortcut& other) const {
    return modifiers == other.modifiers && code == other.code;
  }
};

enum class KeyState { Pressed, Released };

// The five shortcuts, in registration order.
inline constexpr std::array<Shortcut, 5> kShortcuts{{
    {only(Modifier::Control), "KeyK"},
    {Modifier::Control | Modifier::Alt, "Digit1"},
    {Modifier::Control | Modifier::Alt, "Digit2"},
    {Modifier::Control | Modifier::Alt, "Digit3"},
    {Modifier::Control | Modifier::Alt, "Digit4"},
}};

// How a desktop that binds shortcuts on the shell's behalf (a Wayland
// compositor through its shortcuts portal) names each of kShortcuts: an id
// that stays the same from release to release, since the desktop keeps the
// user's own choice of keys under it, and a description for its settings.
struct ShortcutName {
  std::string_view id;
  std::string_view description;
};
inline constexpr std::array<ShortcutName, kShortcuts.size()> kShortcutNames{{
    {"focus-symbol-field", "Velquor: jump to the symbol field"},
    {"open-workspace-1", "Velquor: open workspace 1"},
    {"open-workspace-2", "Velquor: open workspace 2"},
    {"open-workspace-3", "Velquor: open workspace 3"},
    {"open-workspace-4", "Velquor: open workspace 4"},
}};

}  // namespace velquor::desktop
