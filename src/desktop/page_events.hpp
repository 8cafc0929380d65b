#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/page_handles.hpp"

namespace velquor::desktop {

// Events of the shell for the one page they belong to (a menu item chosen,
// a tray icon clicked, a notification's action), for that page's
// listeners. An event for a page that has gone is dropped. The bridge turns
// each into the payload pages read.
//
// The events, with the listener kind a page registers for them:
//   kNotificationActionEvent  (notification) {"id", "action", "extra"}
//   kMenuItemEvent            (app)          {"item", "id", "checked"}
//   kTrayIconEvent            (app)          {"rid", "id"}
inline constexpr std::string_view kNotificationActionEvent = "action";
inline constexpr std::string_view kMenuItemEvent = "menu-item";
inline constexpr std::string_view kTrayIconEvent = "tray-icon";

// A page's menu item was chosen; a check item's mark is already flipped.
struct MenuItemChosen {
  Handle item = 0;
  std::optional<std::string> id;  // the page's own id for the item
  bool checked = false;
};

// A page's tray icon was clicked.
struct TrayIconClicked {
  Handle rid = 0;
  std::string id;  // the page's own id for the icon, or empty
};

using PageEvent = std::variant<MenuItemChosen, TrayIconClicked>;

// Threads: main thread.
using PageEventSink = std::function<void(const PageId& page, const PageEvent& event)>;

}  // namespace velquor::desktop
