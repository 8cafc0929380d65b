#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ports/global_shortcuts.hpp"

namespace velquor::platform::freedesktop {

// The pure parts of speaking to the desktop portal, kept apart so they can be
// tested without a bus.

// A shortcut as a trigger in the notation of the freedesktop shortcuts
// specification, which the GlobalShortcuts portal takes as the preferred
// trigger: modifiers in upper case joined by "+", then the key's keysym name,
// e.g. "CTRL+k", "CTRL+ALT+1". Nothing for a key this shell has no name for.
std::optional<std::string> preferred_trigger(const ports::Shortcut& shortcut);

// The object path where the portal puts the Request (or Session) made by the
// caller with this unique bus name for this token:
// /org/freedesktop/portal/desktop/<kind>/<sender>/<token>, where the sender
// is the unique name without its ':' and with '.' turned into '_'.
std::string portal_object_path(std::string_view kind, std::string_view unique_name,
                               std::string_view token);

// What a session's environment says about the display the toolkit will
// open, judged before it opens one (the X11 grabs must come before the
// toolkit's display). The toolkit's own choice, once made, overrides this.
enum class DisplayKind { X11, Wayland };
struct SessionEnvironment {
  std::string_view gdk_backend;      // GDK_BACKEND: allowed backends, in order
  std::string_view wayland_display;  // WAYLAND_DISPLAY
  std::string_view session_type;     // XDG_SESSION_TYPE
};
DisplayKind expected_display(const SessionEnvironment& environment);

}  // namespace velquor::platform::freedesktop
