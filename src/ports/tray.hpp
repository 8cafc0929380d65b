#pragma once

#include <functional>
#include <string>

#include "base/config.hpp"
#include "ports/menu_display.hpp"

namespace velquor::ports {

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayIconEvent {
  TrayEventKind kind;
  MouseButton button;
  ButtonState state;
};

// What the tray shows. The icon's pixels and the menu are read while the
// tray is made only.
struct TraySpec {
  std::string id;        // a name the desktop may show or key settings by
  std::string title;     // the product name
  std::string tooltip;   // the text shown when the pointer rests on the icon
  base::Icon icon;       // 8-bit RGBA
  MenuSnapshot menu;     // the context menu, in the one menu model
};

// Where the tray's events go. Both run on the main thread; neither may
// destroy the tray.
struct TrayHandlers {
  std::function<void(const TrayIconEvent&)> on_icon;
  // A menu row was chosen; the argument is the row's `item`.
  std::function<void(Handle item)> on_menu;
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
