#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/lifeline.hpp"
#include "ports/tray_display.hpp"

namespace velquor::platform::freedesktop {

class StatusNotifierItem;

// Pages' tray icons as further StatusNotifierItems (the same item and menu
// builder as the shell's icon) on the shell's shared session bus connection.
// Each has an object path of its own, /ai/velquor/PageTray/<handle>, with its
// menu beside it at /ai/velquor/PageTray/<handle>/Menu, and is registered
// with the watcher by that object path (the form watchers take for a second
// item of one connection). Changes are announced with the item's New*
// signals; a hidden icon has the status "Passive"; an icon without a menu has
// the Menu path "/" and no menu object.
//
// An icon without an image of its own shows a plain grey disc, never the
// shell's icon: a page's icon must not pass for the shell's.
//
// A host's activation token (ProvideXdgActivationToken) is accepted and goes
// with the icon's next click or menu choice, as on the shell's icon, and no
// further: what a page does about the click comes later, from its own
// script, so nothing is raised with the token.
//
// Threads: main thread only; callbacks on the main loop, from idle
// callbacks after the bus dispatch, so they may change or remove the icon.
class PageTrayItems final : public ports::TrayDisplay {
 public:
  using OnActivate = std::function<void(ports::Handle rid)>;
  using OnMenuItem = std::function<void(ports::Handle item)>;

  PageTrayItems(GDBusConnection* connection, OnActivate on_activate, OnMenuItem on_menu_item);
  ~PageTrayItems() override;
  PageTrayItems(const PageTrayItems&) = delete;
  PageTrayItems& operator=(const PageTrayItems&) = delete;

  bool show(const ports::TrayIconState& icon, const ports::MenuSnapshot* menu) override;
  void remove(ports::Handle rid) override;

  static std::string object_path(ports::Handle rid);

 private:
  GDBusConnection* connection_;
  OnActivate on_activate_;
  OnMenuItem on_menu_item_;
  std::map<ports::Handle, std::unique_ptr<StatusNotifierItem>> items_;
  // Clicks are handed on from the loop, after the bus dispatch; one that
  // comes after this object is gone finds it ended. Last, so it ends first.
  base::Lifeline<PageTrayItems> lifeline_{*this};
};

}  // namespace velquor::platform::freedesktop
