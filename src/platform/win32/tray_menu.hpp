#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/handles.hpp"

namespace velquor::platform::win32 {

// The command id of the tray menu's entry at `position` (zero-based) in
// desktop::kTrayMenu; separators have one too but never send it.
UINT tray_command_id(std::size_t position);
// The item identifier ("open", "quit") for a chosen command id; nullopt for
// anything that is not one of the menu's items.
std::optional<std::string_view> tray_item_for_command(UINT command);

// A popup menu of desktop::kTrayMenu, in its order: plain enabled string
// items without accelerators, check marks or icons, and the separator. The
// error is the system's error code.
std::expected<UniqueMenu, DWORD> build_tray_menu();

}  // namespace velquor::platform::win32
