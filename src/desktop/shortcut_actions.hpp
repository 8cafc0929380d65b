#pragma once

#include "desktop/shortcuts.hpp"

namespace velquor::ports {
class WindowHost;
}

namespace velquor::desktop {

// The one handler of the five global shortcuts. Presses act; releases are
// ignored. Control+K brings main forward and focuses the symbol field;
// Control+Alt+digit opens a workspace without bringing main forward.
void on_shortcut(const Shortcut& shortcut, KeyState state, ports::WindowHost& windows);

}  // namespace velquor::desktop
