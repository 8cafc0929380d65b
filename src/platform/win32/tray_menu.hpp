#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <vector>

#include "platform/win32/handles.hpp"
#include "ports/menu_display.hpp"

namespace velquor::platform::win32 {

// The command id of the row at `position` (zero-based, every row counted in
// order, a submenu's rows right after its own row). Separators and submenu
// rows have one too but never send it.
UINT tray_command_id(std::size_t position);

// A Win32 popup menu drawn from a menu of the one menu model, and the way
// back from the command it returns to the chosen row's item.
struct TrayMenu {
  UniqueMenu menu;
  std::vector<ports::Handle> items;  // by position; 0 for a row that cannot be chosen

  // The item of the row a chosen command id stands for; nothing for 0
  // (nothing chosen) or any id that is not a choosable row's.
  std::optional<ports::Handle> item_for_command(UINT command) const;
};

// What the drawn menu is: a pop-up (the tray's, a page's at the pointer) or
// a window's menu bar, whose submenu rows drop down from the bar.
enum class MenuForm { Popup, Bar };

// Draws the rows in order: string items (with their accelerator's text
// beside them, disabled or checked as the rows say), separators and
// submenus; icons are not drawn. Texts are shown exactly (an ampersand
// makes no access key). The error is the system's error code.
std::expected<TrayMenu, DWORD> build_tray_menu(const ports::MenuSnapshot& menu, MenuForm form = MenuForm::Popup);

}  // namespace velquor::platform::win32
