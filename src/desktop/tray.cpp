/*
 * Builds the shell's tray menu from kTrayMenu and turns a chosen item back into its action name.
 */
#include "desktop/tray.hpp"

#include <string>

namespace velquor::desktop {

ports::MenuSnapshot tray_menu() {
  ports::MenuSnapshot menu;
  for (const TrayMenuRow& row : kTrayMenu) {
    ports::MenuRow drawn;
    drawn.item = row.item;
    drawn.kind = row.item == 0 ? ports::MenuItemKind::Separator : ports::MenuItemKind::Normal;
    drawn.text = std::string(row.text);
    menu.rows.push_back(std::move(drawn));
  }
  return menu;
}

std::optional<std::string_view> tray_item_name(ports::Handle item) {
  // Separators carry item 0; without this check the search would return the separator row's name
  // instead of nothing.
  if (item == 0) return std::nullopt;
  for (const TrayMenuRow& row : kTrayMenu)
    if (row.item == item) return row.name;
  return std::nullopt;
}

}  // namespace velquor::desktop
