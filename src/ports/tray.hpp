#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/config.hpp"

namespace velquor::ports {

enum class MenuEntryKind { Item, Separator };

// One row of the tray menu, as data; the platform builds the real menu.
struct MenuEntry {
  MenuEntryKind kind;
  std::string_view id;    // empty for the separator
  std::string_view text;  // empty for the separator
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayIconEvent {
  TrayEventKind kind;
  MouseButton button;
  ButtonState state;
};

// What the tray shows. The icon's pixels and the menu rows are read while
// the tray is made only.
struct TraySpec {
  std::string id;        // a name the desktop may show or key settings by
  std::string title;     // the product name
  std::string tooltip;   // the text shown when the pointer rests on the icon
  base::Icon icon;       // 8-bit RGBA
  std::span<const MenuEntry> menu;
};

// Where the tray's events go. Both run on the main thread; neither may
// destroy the tray.
struct TrayHandlers {
  std::function<void(const TrayIconEvent&)> on_icon;
  // A menu item was chosen; the argument is its row id ("open", "quit", ...).
  std::function<void(std::string_view item_id)> on_menu;
};

// The icon in the desktop's notification area and its menu, shown for as
// long as this object lives.
//
// Made once, by the start-up hook, on the main thread; a tray that cannot be
// made is a fatal start. A desktop that has no place to show it yet is not an
// error: the platform shows it when one appears.
//
// Threads: made and destroyed on the main thread.
class Tray {
 public:
  virtual ~Tray() = default;
};

}  // namespace velquor::ports
