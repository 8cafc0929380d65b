#pragma once

#include <optional>

#include "ports/tray.hpp"
#include "platform/win32/unique_handle.hpp"

namespace velquor::platform::win32 {

// What one notification-area callback (NOTIFYICON_VERSION_4: the event in
// the low word of lParam) means for the shell: the event for the icon
// handler, if any, and whether the context menu opens.
//
// The menu opens on the left button's release and on WM_CONTEXTMENU, which
// the system sends after the right button's release and for the keyboard's
// menu key; the right button's own release does not open it again. Enter
// on the focused icon (NIN_KEYSELECT) opens the menu as well.
struct TrayCallback {
  std::optional<ports::TrayIconEvent> event;
  bool open_menu = false;
};
TrayCallback interpret_tray_callback(UINT event);

}  // namespace velquor::platform::win32
