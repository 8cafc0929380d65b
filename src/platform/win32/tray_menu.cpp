#include "platform/win32/tray_menu.hpp"

#include "desktop/tray.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// Above the ids the system gives its own menu commands meaning; zero is
// TrackPopupMenu's "nothing chosen".
constexpr UINT kFirstCommand = 0x100;

}  // namespace

UINT tray_command_id(std::size_t position) { return kFirstCommand + static_cast<UINT>(position); }

std::optional<std::string_view> tray_item_for_command(UINT command) {
  if (command < kFirstCommand) return std::nullopt;
  const std::size_t position = command - kFirstCommand;
  if (position >= desktop::kTrayMenu.size()) return std::nullopt;
  const auto& entry = desktop::kTrayMenu[position];
  if (entry.kind != ports::MenuEntryKind::Item) return std::nullopt;
  return entry.id;
}

std::expected<UniqueMenu, DWORD> build_tray_menu() {
  UniqueMenu menu(::CreatePopupMenu());
  if (!menu) return std::unexpected(::GetLastError());
  for (std::size_t i = 0; i < desktop::kTrayMenu.size(); ++i) {
    const auto& entry = desktop::kTrayMenu[i];
    BOOL appended;
    if (entry.kind == ports::MenuEntryKind::Separator) {
      appended = ::AppendMenuW(menu.get(), MF_SEPARATOR, tray_command_id(i), nullptr);
    } else {
      // An ampersand would make the next letter an access key; the texts
      // are shown exactly, so each is doubled.
      std::wstring text;
      for (const wchar_t c : to_wide(entry.text)) {
        if (c == L'&') text.push_back(L'&');
        text.push_back(c);
      }
      appended = ::AppendMenuW(menu.get(), MF_STRING | MF_ENABLED, tray_command_id(i), text.c_str());
    }
    if (!appended) return std::unexpected(::GetLastError());
  }
  return menu;
}

}  // namespace velquor::platform::win32
