#pragma once

#include <array>
#include <string_view>

#include "ports/global_shortcuts.hpp"

namespace velquor::desktop {

using ports::KeyState;
using ports::Modifier;
using ports::Shortcut;

// The five shortcuts, in registration order.
inline constexpr std::array<Shortcut, 5> kShortcuts{{
    {ports::only(Modifier::Control), "KeyK"},
    {Modifier::Control | Modifier::Alt, "Digit1"},
    {Modifier::Control | Modifier::Alt, "Digit2"},
    {Modifier::Control | Modifier::Alt, "Digit3"},
    {Modifier::Control | Modifier::Alt, "Digit4"},
}};

// How a desktop that binds shortcuts on the shell's behalf names each of
// kShortcuts; the ids never change from release to release.
inline constexpr std::array<ports::ShortcutBinding, kShortcuts.size()> kShortcutBindings{{
    {kShortcuts[0], "focus-symbol-field", "Velquor: jump to the symbol field"},
    {kShortcuts[1], "open-workspace-1", "Velquor: open workspace 1"},
    {kShortcuts[2], "open-workspace-2", "Velquor: open workspace 2"},
    {kShortcuts[3], "open-workspace-3", "Velquor: open workspace 3"},
    {kShortcuts[4], "open-workspace-4", "Velquor: open workspace 4"},
}};

}  // namespace velquor::desktop
