#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace velquor::ports {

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

// One shortcut as the shell asks for it. A desktop that binds shortcuts on
// the shell's behalf (a Wayland compositor's shortcuts portal) keeps the
// user's own choice of keys under `id`, so the id stays the same from release
// to release; `description` is what its settings show.
struct ShortcutBinding {
  Shortcut shortcut;
  std::string_view id;
  std::string_view description;
};

// Learns which shortcut fired and whether its key went down or up.
using ShortcutHandler = std::function<void(const Shortcut&, KeyState)>;

// The shell's system-wide shortcuts, bound for as long as this object lives.
//
// Made by the platform while the application starts, before any window
// exists. Where the desktop lets the shell take keys itself (key grabs on an
// X server, RegisterHotKey), every binding must succeed: one that another
// program holds fails the start. Where the desktop binds them on the shell's
// behalf (a portal), missing or declined shortcuts are not an error.
// Auto-repeat never produces a second press.
//
// Threads: made and destroyed on the main thread. The handler runs on the
// main thread for presses; a release may be reported from another thread of
// the platform's, and the shell ignores releases.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Whether the shell holds `shortcut` now: grabbed by the shell itself, or
  // bound on its behalf by the desktop (which may have bound none, some or
  // all of them, under keys the user chose). Main thread.
  virtual bool holds(const Shortcut& shortcut) const = 0;
};

}  // namespace velquor::ports
