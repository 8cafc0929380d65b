#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"
#include "desktop/page_events.hpp"
#include "desktop/page_handles.hpp"
#include "desktop/page_images.hpp"

namespace velquor::desktop {

enum class MenuItemKind { Normal, Check, Separator, Submenu };

// A keyboard accelerator as the menu shows it, e.g. "Ctrl+Shift+K".
struct Accelerator {
  enum Modifier : unsigned { Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };
  unsigned modifiers = 0;
  std::string key;  // "A".."Z", "0".."9", "F1".."F24" or a named key ("Enter", "Up", ...)
  bool operator==(const Accelerator&) const = default;
};
// "Ctrl+Shift+K", "Alt+F4", "CmdOrCtrl+N" (Ctrl here): modifiers joined by
// '+', then exactly one key; case-insensitive. Nothing for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);
std::string accelerator_text(const Accelerator& accelerator);

// A menu as plain data, what the platform draws; built fresh for each
// drawing.
struct MenuRow {
  Handle item = 0;
  MenuItemKind kind = MenuItemKind::Normal;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<RgbaImage> icon;
  std::vector<MenuRow> submenu;
};
struct MenuSnapshot {
  Handle menu = 0;
  std::vector<MenuRow> rows;
};

// What became of a pop-up menu. A menu takes the pointer and the keyboard
// while it is open, so it is shown only where the user is: over a window
// that is shown and has the focus, right after the user clicked or typed in
// it, as the display server reported (never as the page says).
enum class PopupResult { Shown, WindowNotShown, NotFocused, NoUserGesture };

// Where menus appear. Carried out by the platform on the main thread.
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

struct MenuLimits {
  std::size_t max_objects_per_page = 512;  // menus and items together
  // Menus in a chain of submenus, the outermost one counting as the first.
  // A tray icon's menu goes out over D-Bus as nested dbusmenu layout
  // entries, three containers (entry, child array, variant) per menu, and a
  // D-Bus message holds at most 64 nested containers: past about 20 levels
  // the bus daemon drops the shell's whole connection. 16 levels leave room
  // for the reply around them, and no real menu comes near it.
  std::size_t max_depth = 16;
  std::size_t max_text_bytes = 1024;
  int max_icon_side = 256;
};

// The menus of pages: menus and items as handles owned by the page that made
// them, changed by the page, drawn by the platform, and dropped with the
// page (its menu bars removed).
//
// An item sits in at most one menu at a time; a menu is the submenu of at
// most one item, and never of an item inside itself. Chains of submenus are
// at most MenuLimits::max_depth menus long. Both rules are kept by every
// change, so everything that walks a menu tree may recurse. Choosing an item sends
// the event {"item": handle, "id": the page's own id or null} to the
// page (kMenuItemEvent); a check item flips its mark first.
//
// Operations (short names after "menu."), see docs/page-operations.md.
// Threads: main thread only.
class PageMenus {
 public:
  PageMenus(HandleIssuer& handles, const PageImages& images, MenuDisplay& display,
            PageEventSink events, MenuLimits limits = {});

  // `window_label` is the caller's window: pop-ups and menu bars go there
  // and nowhere else.
  // `name` is the operation as the page called it ("menu.popup") or its
  // short form ("popup").
  bridge::Answer call(std::string_view name, const PageId& page, std::string_view window_label,
                      const nlohmann::json& args);

  // The page's own menu as data, or nothing.
  std::optional<MenuSnapshot> snapshot(const PageId& page, Handle menu) const;
  // The platform reports a chosen item (of any menu it draws).
  void activated(Handle item);
  // Told, with the root menu, whenever a menu shown somewhere else (a tray
  // icon's) changed, so it can be drawn again.
  void set_change_observer(std::function<void(Handle menu)> observer);

  bool close(const PageId& page, Handle handle);
  void release_page(const PageId& page);
  std::size_t count(const PageId& page) const;

 private:
  struct Item {
    PageId page;
    MenuItemKind kind = MenuItemKind::Normal;
    std::optional<std::string> id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::optional<RgbaImage> icon;
    Handle submenu = 0;
    Handle parent = 0;  // the menu it sits in
  };
  struct Menu {
    PageId page;
    std::vector<Handle> items;
    Handle owner_item = 0;  // the submenu item it hangs from
  };

  // `into` is the menu the new item goes into at once (menu.create's items),
  // or 0 for a loose item.
  bridge::Answer new_item(const PageId& page, const nlohmann::json& spec, std::string_view operation,
                          Handle into = 0);
  // Why hanging the submenu `submenu` into `menu` is refused: it would make a
  // cycle, or a chain deeper than the limit. Nothing when it may hang there.
  std::optional<bridge::Error> hanging_refused(Handle submenu, Handle menu, std::string_view operation) const;
  std::expected<Menu*, bridge::Error> menu_arg(const PageId& page, const nlohmann::json& args,
                                               std::string_view operation, std::string_view key);
  std::expected<Item*, bridge::Error> item_arg(const PageId& page, const nlohmann::json& args,
                                               std::string_view operation, std::string_view key);
  bridge::Answer place(const PageId& page, Handle menu, Handle item, std::optional<std::size_t> position,
                       std::string_view operation);
  Handle issue(const PageId& page, std::string_view kind);
  void detach(Handle item);
  void changed(Handle menu_or_item);
  Handle root_of(Handle menu) const;
  bool contains(Handle menu, Handle target_menu) const;
  std::size_t level_of(Handle menu) const;
  std::size_t depth_below(Handle menu) const;
  MenuRow row(Handle item) const;
  nlohmann::json describe(Handle item) const;
  void erase_menu(Handle menu);
  void erase_item(Handle item);

  HandleIssuer& handles_;
  const PageImages& images_;
  MenuDisplay& display_;
  PageEventSink events_;
  MenuLimits limits_;
  std::function<void(Handle)> observer_;
  std::map<Handle, Menu> menus_;
  std::map<Handle, Item> items_;
  // Window label -> the page and menu shown as its bar.
  std::map<std::string, std::pair<PageId, Handle>, std::less<>> bars_;
};

}  // namespace velquor::desktop
