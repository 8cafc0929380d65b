#pragma once

#include <string_view>

#include "desktop/tray.hpp"

namespace velquor::platform {
class WindowHost;
class ExitRequest;
}  // namespace velquor::platform
namespace velquor::windows {
class PageScripts;
}

namespace velquor::desktop {

// What the tray's menu items and icon clicks do. Main thread.
void on_tray_menu(std::string_view item_id, platform::WindowHost& windows,
                  const windows::PageScripts& scripts, platform::ExitRequest& exit);

// Only a left-button click in the released state acts: it brings main back.
void on_tray_icon(const TrayIconEvent& event, platform::WindowHost& windows);

}  // namespace velquor::desktop
