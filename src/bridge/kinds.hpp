#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/operation.hpp"
#include "desktop/page_events.hpp"
#include "desktop/shortcuts.hpp"

namespace velquor::desktop {
struct NotificationActionInvoked;
}

// The kinds of operation, one getter each; see operation_registry.hpp.
namespace velquor::bridge {

const Kind& commands_kind();      // the shell's five commands
const Kind& app_kind();           // application information
const Kind& event_kind();         // page events between the shell's windows
const Kind& window_kind();        // the shell's windows
const Kind& webview_kind();       // their web views
const Kind& path_kind();          // path texts and well-known directories
const Kind& image_kind();         // images
const Kind& resource_kind();      // handles of the page's resources
const Kind& menu_kind();          // menus
const Kind& tray_kind();          // further tray icons
const Kind& link_kind();          // the link of the first launch
const Kind& shortcut_kind();      // global shortcuts
const Kind& notification_kind();  // desktop notifications
const Kind& opener_kind();        // the desktop's default handler

// The one "unlisten" of every kind with listeners: {"id": n} removes the
// calling page's listener n; another page's id is not found.
Answer unlisten_listener(OperationCall& call);

// The payload of a notification's action event for the page that showed
// it: {"id", "action", "extra"}, with extra the value the page gave (null
// for none).
nlohmann::json notification_action_payload(const desktop::NotificationActionInvoked& action);
// The name and payload of a menu or tray event for the page it belongs to.
std::string_view page_event_name(const desktop::PageEvent& event);
nlohmann::json page_event_payload(const desktop::PageEvent& event);

// The application's own events that app.listen accepts: a later launch, a
// page's menu item chosen, a click on a page's tray icon (the last two reach
// only the page that made the menu or icon).
inline constexpr std::array<std::string_view, 3> kApplicationEvents{"second-launch", "menu-item",
                                                                    "tray-icon"};

// A shortcut as a page writes it: modifiers and a key joined by "+", such as
// "Control+K", "Ctrl+Alt+1" or "Control+Alt+Digit1"; modifiers in any case.
struct ParsedShortcut {
  ports::Modifiers modifiers;
  std::string code;  // "KeyK", "Digit1"
};
std::optional<ParsedShortcut> parse_shortcut(std::string_view text);

}  // namespace velquor::bridge
