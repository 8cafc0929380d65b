#pragma once

#include <string_view>

#include "ports/tray.hpp"

namespace velquor::ports {
class WindowHost;
class ExitRequest;
}  // namespace velquor::ports
namespace velquor::windows {
class PageScripts;
}

namespace velquor::desktop {

// What the tray's menu items and icon clicks do. Main thread.
void on_tray_menu(std::string_view item_id, ports::WindowHost& windows,
                  const windows::PageScripts& scripts, ports::ExitRequest& exit);

// Only a left-button click in the released state acts: it brings main back.
void on_tray_icon(const ports::TrayIconEvent& event, ports::WindowHost& windows);

}  // namespace velquor::desktop
