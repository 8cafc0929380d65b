#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/config.hpp"
#include "desktop/trays.hpp"

namespace velquor::platform::freedesktop {

// Pages' tray icons as further StatusNotifierItems on the shell's shared
// session bus connection. Each has an object path of its own,
// /ai/velquor/PageTray/<handle>, with its menu beside it at
// /ai/velquor/PageTray/<handle>/Menu, and is registered with the watcher by
// that object path (the form watchers take for a second item of one
// connection). Changes are announced with the item's New* signals; a
// hidden icon has the status "Passive"; an icon without a menu has the Menu
// path "/" and no menu object.
//
// An icon without an image of its own shows a plain grey disc, never the
// shell's icon: a page's icon must not pass for the shell's.
//
// Threads: main thread only; callbacks on the main loop, from idle
// callbacks after the bus dispatch, so they may change or remove the icon.
class PageTrayItems final : public desktop::TrayDisplay {
 public:
  using OnActivate = std::function<void(desktop::Handle rid)>;
  using OnMenuItem = std::function<void(desktop::Handle item)>;

  PageTrayItems(GDBusConnection* connection, OnActivate on_activate, OnMenuItem on_menu_item);
  ~PageTrayItems() override;
  PageTrayItems(const PageTrayItems&) = delete;
  PageTrayItems& operator=(const PageTrayItems&) = delete;

  bool show(const desktop::TrayIconState& icon, const desktop::MenuSnapshot* menu) override;
  void remove(desktop::Handle rid) override;

  static std::string object_path(desktop::Handle rid);

 private:
  struct Item;
  GDBusConnection* connection_;
  OnActivate on_activate_;
  OnMenuItem on_menu_item_;
  std::map<desktop::Handle, std::unique_ptr<Item>> items_;
  // Clicks are handed on from the loop, after the bus dispatch; one that
  // comes after this object is gone finds this empty.
  std::shared_ptr<PageTrayItems*> alive_ = std::make_shared<PageTrayItems*>(this);
};

}  // namespace velquor::platform::freedesktop
