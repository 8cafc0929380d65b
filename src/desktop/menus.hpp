#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/invocation.hpp"
#include "ports/menu_display.hpp"
#include "desktop/page_events.hpp"
#include "desktop/page_handles.hpp"
#include "desktop/images.hpp"

namespace velquor::desktop {

using ports::Accelerator;
using ports::MenuDisplay;
using ports::MenuItemKind;
using ports::MenuRow;
using ports::MenuSnapshot;
using ports::PopupResult;

// "Ctrl+Shift+K", "Alt+F4", "CmdOrCtrl+N" (Ctrl here): modifiers joined by
// '+', then exactly one key; case-insensitive. Nothing for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);
std::string accelerator_text(const Accelerator& accelerator);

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

// A new item as the page described it. Handles are the page's own; the
// model checks that they name its image and menu.
struct ItemSpec {
  MenuItemKind kind = MenuItemKind::Normal;
  std::optional<std::string> id = {};  // the page's own name for it, sent back on a choice
  std::string text = {};               // empty for a separator
  bool enabled = true;
  bool checked = false;  // kept for a check item only
  std::optional<Accelerator> accelerator = {};
  Handle icon = 0;     // an image of the page; 0 for none
  Handle submenu = 0;  // the menu a submenu item opens; required for that kind
};

// What a page may read back of one item.
struct ItemFacts {
  Handle item = 0;
  MenuItemKind kind = MenuItemKind::Normal;
  std::optional<std::string> id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  // For a submenu item, the menu it opens (0 once that menu was closed).
  std::optional<Handle> submenu;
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
// Every method taking a PageId acts for that page only: a handle of another
// page is refused as unknown ("no menu with handle N"). Refusals change
// nothing and carry the message the page sees. The arguments arrive already
// read and bounded (texts at most limits().max_text_bytes); see
// docs/page-operations.md for the operations these serve.
// Threads: main thread only.
class PageMenus {
 public:
  PageMenus(HandleIssuer& handles, const PageImages& images, MenuDisplay& display,
            PageEventSink events, MenuLimits limits = {});

  const MenuLimits& limits() const { return limits_; }

  // A new menu holding new items made from `items`, in that order. The menu
  // and all its items count against the page's bound; when one item is
  // refused, no menu is made (items made before it stay, loose).
  std::expected<Handle, bridge::Error> create(const PageId& page, std::vector<ItemSpec> items);
  // A new item in no menu.
  std::expected<Handle, bridge::Error> create_item(const PageId& page, ItemSpec spec);
  // Put `item` into `menu` at the end, at the front, or before the item now
  // at `position` (past the end: at the end), taking it out of the menu it
  // was in. Refused when its submenu would hold itself or nest too deep.
  std::expected<void, bridge::Error> append(const PageId& page, Handle menu, Handle item);
  std::expected<void, bridge::Error> prepend(const PageId& page, Handle menu, Handle item);
  std::expected<void, bridge::Error> insert(const PageId& page, Handle menu, Handle item,
                                            std::size_t position);
  // Take `item`, or the item at `position`, out of `menu`; it stays the
  // page's, loose. Answers the item taken out.
  std::expected<Handle, bridge::Error> remove(const PageId& page, Handle menu, Handle item);
  std::expected<Handle, bridge::Error> remove_at(const PageId& page, Handle menu, std::size_t position);
  // The menu's items, in order.
  std::expected<std::vector<ItemFacts>, bridge::Error> items(const PageId& page, Handle menu) const;

  // Pops a menu that hangs from no item up over the caller's own window
  // `window_label`; an error says why it could not be shown.
  std::expected<void, bridge::Error> popup(const PageId& page, std::string_view window_label, Handle menu);
  // Shows a menu that hangs from no item as the menu bar of the caller's own
  // window, or, for nothing, takes the page's bar off that window (another
  // page's bar stays).
  std::expected<void, bridge::Error> show_as_bar(const PageId& page, std::string_view window_label,
                                                 std::optional<Handle> menu);

  // Reading and changing one item; every change is drawn again wherever the
  // item shows.
  std::expected<ItemFacts, bridge::Error> item(const PageId& page, Handle item) const;
  std::expected<void, bridge::Error> set_item_text(const PageId& page, Handle item, std::string text);
  std::expected<void, bridge::Error> set_item_enabled(const PageId& page, Handle item, bool enabled);
  // Refused for an item other than a check item.
  std::expected<void, bridge::Error> set_item_checked(const PageId& page, Handle item, bool checked);
  std::expected<void, bridge::Error> set_item_accelerator(const PageId& page, Handle item,
                                                          std::optional<Accelerator> accelerator);
  // `icon` is an image of the page, at most limits().max_icon_side pixels on
  // a side, or 0 to take the icon off.
  std::expected<void, bridge::Error> set_item_icon(const PageId& page, Handle item, Handle icon);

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

  // `into` is the menu the new item goes into at once (create's items), or
  // 0 for a loose item; `operation` names the call in refusals.
  std::expected<Handle, bridge::Error> new_item(const PageId& page, ItemSpec spec,
                                                std::string_view operation, Handle into = 0);
  // Why hanging the submenu `submenu` into `menu` is refused: it would make a
  // cycle, or a chain deeper than the limit. Nothing when it may hang there.
  std::optional<bridge::Error> hanging_refused(Handle submenu, Handle menu, std::string_view operation) const;
  std::expected<Menu*, bridge::Error> find_menu(const PageId& page, Handle menu);
  std::expected<const Menu*, bridge::Error> find_menu(const PageId& page, Handle menu) const;
  std::expected<Item*, bridge::Error> find_item(const PageId& page, Handle item);
  std::expected<const Item*, bridge::Error> find_item(const PageId& page, Handle item) const;
  std::expected<std::optional<RgbaImage>, bridge::Error> icon_image(const PageId& page, Handle icon) const;
  std::expected<void, bridge::Error> place(const PageId& page, Handle menu, Handle item,
                                           std::optional<std::size_t> position, std::string_view operation);
  std::expected<void, bridge::Error> change_item(const PageId& page, Handle item,
                                                 const std::function<std::expected<void, bridge::Error>(Item&)>& change);
  Handle issue(const PageId& page, std::string_view kind);
  void detach(Handle item);
  void changed(Handle menu_or_item);
  Handle root_of(Handle menu) const;
  bool contains(Handle menu, Handle target_menu) const;
  std::size_t level_of(Handle menu) const;
  std::size_t depth_below(Handle menu) const;
  MenuRow row(Handle item) const;
  ItemFacts describe(Handle item) const;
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
