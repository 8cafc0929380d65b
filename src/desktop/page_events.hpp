#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/page_handles.hpp"

namespace velquor::desktop {

// Sends an event of the shell (a menu item chosen, a tray icon clicked, a
// notification's action) to the one page it belongs to, for that page's
// listeners. An event for a page that has gone is dropped.
// Threads: main thread.
//
// The events, with the listener kind a page registers for them:
//   kNotificationActionEvent  (notification) {"id", "action", "extra"}
//   kMenuItemEvent            (app)          {"item", "id", "checked"}
//   kTrayIconEvent            (app)          {"rid", "id"}
inline constexpr std::string_view kNotificationActionEvent = "action";
inline constexpr std::string_view kMenuItemEvent = "menu-item";
inline constexpr std::string_view kTrayIconEvent = "tray-icon";

using PageEventSink =
    std::function<void(const PageId& page, std::string_view event, const nlohmann::json& payload)>;

}  // namespace velquor::desktop
