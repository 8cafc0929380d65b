#include "platform/win32/tray_menu.hpp"

#include <string>

#include "desktop/menus.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// Above the ids the system gives its own menu commands meaning; zero is
// TrackPopupMenu's "nothing chosen".
constexpr UINT kFirstCommand = 0x100;

std::wstring item_text(const ports::MenuRow& row) {
  // An ampersand would make the next letter an access key; the texts are
  // shown exactly, so each is doubled.
  std::wstring text;
  for (const wchar_t c : to_wide(row.text)) {
    if (c == L'&') text.push_back(L'&');
    text.push_back(c);
  }
  // The system shows what follows a tab right-aligned, as accelerators are.
  if (row.accelerator) text += L"\t" + to_wide(desktop::accelerator_text(*row.accelerator));
  return text;
}

std::expected<void, DWORD> append_rows(HMENU into, const std::vector<ports::MenuRow>& rows,
                                       std::vector<ports::Handle>& items) {
  for (const ports::MenuRow& row : rows) {
    const UINT command = tray_command_id(items.size());
    const bool choosable = row.kind == ports::MenuItemKind::Normal || row.kind == ports::MenuItemKind::Check;
    items.push_back(choosable ? row.item : 0);
    const UINT state = (row.enabled ? MF_ENABLED : MF_GRAYED) |
                       (row.kind == ports::MenuItemKind::Check && row.checked ? MF_CHECKED : MF_UNCHECKED);
    BOOL appended;
    if (row.kind == ports::MenuItemKind::Separator) {
      appended = ::AppendMenuW(into, MF_SEPARATOR, command, nullptr);
    } else if (row.kind == ports::MenuItemKind::Submenu) {
      UniqueMenu submenu(::CreatePopupMenu());
      if (!submenu) return std::unexpected(::GetLastError());
      if (auto nested = append_rows(submenu.get(), row.submenu, items); !nested) return nested;
      appended = ::AppendMenuW(into, MF_POPUP | MF_STRING | state,
                               reinterpret_cast<UINT_PTR>(submenu.get()), item_text(row).c_str());
      // The menu it hangs in owns it from now on.
      if (appended) submenu.release();
    } else {
      appended = ::AppendMenuW(into, MF_STRING | state, command, item_text(row).c_str());
    }
    if (!appended) return std::unexpected(::GetLastError());
  }
  return {};
}

}  // namespace

UINT tray_command_id(std::size_t position) { return kFirstCommand + static_cast<UINT>(position); }

std::optional<ports::Handle> TrayMenu::item_for_command(UINT command) const {
  if (command < kFirstCommand) return std::nullopt;
  const std::size_t position = command - kFirstCommand;
  if (position >= items.size() || items[position] == 0) return std::nullopt;
  return items[position];
}

std::expected<TrayMenu, DWORD> build_tray_menu(const ports::MenuSnapshot& menu, MenuForm form) {
  TrayMenu built{UniqueMenu(form == MenuForm::Bar ? ::CreateMenu() : ::CreatePopupMenu()), {}};
  if (!built.menu) return std::unexpected(::GetLastError());
  if (auto appended = append_rows(built.menu.get(), menu.rows, built.items); !appended)
    return std::unexpected(appended.error());
  return built;
}

}  // namespace velquor::platform::win32
