#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ports/menu_display.hpp"

namespace velquor::desktop {

inline constexpr std::string_view kTrayId = "velquor-tray";
inline constexpr std::string_view kTrayTooltip = "Velquor \u2014 Markets Terminal";

// One row of the shell's tray menu: its item as the menu model names it, the
// name the shell's actions know it by (desktop/tray_actions.hpp), and its
// text. A separator has no item and no name.
struct TrayMenuRow {
  ports::Handle item;
  std::string_view name;
  std::string_view text;
};

// The shell's tray menu, in order. The one table from which the menu is
// built (tray_menu()) and by which a chosen row's item is read back as its
// name (tray_item_name()).
inline constexpr std::array<TrayMenuRow, 5> kTrayMenu{{
    {1, "open", "Open Velquor"},
    {2, "scanners", "Market Scanners"},
    {3, "news", "Live News"},
    {0, "", ""},
    {4, "quit", "Quit Velquor"},
}};

// The shell's tray menu in the one menu model: plain enabled items and the
// separator, as the platforms draw every menu.
ports::MenuSnapshot tray_menu();

// The name of the shell's tray row `item` ("open", "quit", ...), or nothing
// for an item that is not one of its rows.
std::optional<std::string_view> tray_item_name(ports::Handle item);

}  // namespace velquor::desktop
