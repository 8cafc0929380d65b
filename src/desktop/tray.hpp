#pragma once

#include <array>
#include <string_view>

namespace velquor::desktop {

enum class MenuEntryKind { Item, Separator };

// One row of the tray menu, as data; the platform builds the real menu.
struct MenuEntry {
  MenuEntryKind kind;
  std::string_view id;    // empty for the separator
  std::string_view text;  // empty for the separator
};

inline constexpr std::string_view kTrayId = "velquor-tray";
inline constexpr std::string_view kTrayTooltip = "Velquor \u2014 Markets Terminal";

inline constexpr std::array<MenuEntry, 5> kTrayMenu{{
    {MenuEntryKind::Item, "open", "Open Velquor"},
    {MenuEntryKind::Item, "scanners", "Market Scanners"},
    {MenuEntryKind::Item, "news", "Live News"},
    {MenuEntryKind::Separator, "", ""},
    {MenuEntryKind::Item, "quit", "Quit Velquor"},
}};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayIconEvent {
  TrayEventKind kind;
  MouseButton button;
  ButtonState state;
};

}  // namespace velquor::desktop
