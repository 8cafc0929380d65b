#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/rgba_image.hpp"

namespace velquor::ports {

// What names a menu, one of its rows or a page's tray icon: a page's handle
// (the same type as desktop::Handle) for what pages made, and a number of the
// shell's own table (desktop/tray.hpp) for the rows of the shell's tray menu.
// Zero names nothing.
using Handle = std::int64_t;

enum class MenuItemKind { Normal, Check, Separator, Submenu };

// A keyboard accelerator as the menu shows it, e.g. "Ctrl+Shift+K".
struct Accelerator {
  enum Modifier : unsigned { Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };
  unsigned modifiers = 0;
  std::string key;  // "A".."Z", "0".."9", "F1".."F24" or a named key ("Enter", "Up", ...)
  bool operator==(const Accelerator&) const = default;
};

// A menu as plain data, what the platform draws, whether as a pop-up, a
// menu bar, a tray icon's menu over D-Bus or a Win32 menu; built fresh for
// each drawing. A chosen row is reported by its `item`; a separator's and a
// submenu row's are never reported.
struct MenuRow {
  Handle item = 0;
  MenuItemKind kind = MenuItemKind::Normal;
  std::string text = {};
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator = {};
  std::optional<RgbaImage> icon = {};
  std::vector<MenuRow> submenu = {};
};
struct MenuSnapshot {
  Handle menu = 0;
  std::vector<MenuRow> rows = {};
};

// What became of a pop-up menu. A menu takes the pointer and the keyboard
// while it is open, so it is shown only where the user is: over a window
// that is shown and has the focus, right after the user clicked or typed in
// it, as the display server reported (never as the page says).
enum class PopupResult { Shown, WindowNotShown, NotFocused, NoUserGesture };

// Where pages' menus appear in windows. Carried out by the platform on the
// main thread; a chosen item comes back through the platform's own handler,
// after the menu has closed.
class MenuDisplay {
 public:
  virtual ~MenuDisplay() = default;
  // Pops the menu (never empty) up at the pointer, over the window, when
  // the window may have it now (see PopupResult).
  virtual PopupResult popup(std::string_view window_label, const MenuSnapshot& menu) = 0;
  // Installs the menu as the window's menu bar (replacing one shown there),
  // or removes the bar for nullptr.
  virtual void show_bar(std::string_view window_label, const MenuSnapshot* menu) = 0;
};

}  // namespace velquor::ports
