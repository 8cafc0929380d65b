#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "base/config.hpp"

namespace velquor::platform::x11 {

// A window icon in the form of the EWMH property _NET_WM_ICON: the width, the
// height, then one ARGB value per pixel, row by row, each in a long as Xlib
// wants 32-bit property items. Empty for an icon whose pixels do not match its
// size.
//
// The shell sets this property itself rather than through the toolkit's
// window icon: the toolkit also paints the icon into a WM_HINTS pixmap, and
// that upload goes through the shared-memory pool the windows' own repaints
// use. Made at a window's first show, it splits the pool block a large
// window's repaint reuses, and that repaint then faults in a fresh block.
// Window managers of this century read _NET_WM_ICON; WM_HINTS is left
// without an icon.
std::vector<unsigned long> net_wm_icon(const base::Icon& icon);

// Sets `items` (as made by `net_wm_icon`) as the _NET_WM_ICON of `window`;
// nothing when `items` is empty. `property` is the interned _NET_WM_ICON,
// from the caller's atom cache, so no call waits on the server. Only queues
// the request.
void set_net_wm_icon(Display* display, Window window, Atom property, const std::vector<unsigned long>& items);

}  // namespace velquor::platform::x11
