#pragma once

#include <optional>
#include <string>

#include "ports/menu_display.hpp"
#include "ports/rgba_image.hpp"

namespace velquor::ports {

// What a page's tray icon shows, as data. `rid` and `menu` are the page's
// handles.
struct TrayIconState {
  Handle rid = 0;
  std::string id = {};
  std::optional<RgbaImage> icon = {};  // nothing: a plain icon, never the shell's
  std::string title = {};
  std::string tooltip = {};
  bool visible = true;
  Handle menu = 0;
};

// Where pages' tray icons live. Carried out by the platform, main thread; a
// click on an icon or a chosen row of its menu comes back through the
// platform's own handlers.
class TrayDisplay {
 public:
  virtual ~TrayDisplay() = default;
  // Creates the icon on its first call, updates it after; `menu` is the
  // icon's context menu, or nullptr for none. False when the icon is not on
  // the desktop (no session bus, or the desktop could not be offered it).
  virtual bool show(const TrayIconState& icon, const MenuSnapshot* menu) = 0;
  virtual void remove(Handle rid) = 0;
};

}  // namespace velquor::ports
