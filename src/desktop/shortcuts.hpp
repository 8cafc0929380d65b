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

}  // namespace velquor::desktop
