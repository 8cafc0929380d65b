#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/freedesktop/sni_properties.hpp"
#include "ports/menu_display.hpp"

namespace velquor::platform::freedesktop {

// How the watcher is told of an item: by the connection's unique bus name,
// which names the item at /StatusNotifierItem (the shell's own), or by the
// item's object path, the form watchers take for a further item of one
// connection (pages' icons).
enum class WatcherService { BusName, ObjectPath };

// Where an item lives on the bus.
struct ItemPlace {
  std::string object_path;
  std::string menu_path;  // where its menu is exported while it has one
  WatcherService service = WatcherService::ObjectPath;
};

// Both callbacks get the activation token the host provided for the click
// (ProvideXdgActivationToken, which Wayland hosts call just before
// activating), or an empty text; a token goes with the next click only.
// They run on the main thread inside the bus dispatch, guarded: one that
// throws is reported as one diagnostic line. They must not destroy the item.
struct ItemCallbacks {
  // A host's Activate call: the primary (left) click on the item.
  std::function<void(std::string_view activation_token)> on_activate;
  // A row of the item's menu was chosen; the argument is the row's item.
  std::function<void(ports::Handle item, std::string_view activation_token)> on_menu;
};

// One StatusNotifierItem on the session bus: the interface
// org.kde.StatusNotifierItem at the place's object path, with its context
// menu, if any, exported over com.canonical.dbusmenu (DbusMenu) at the
// place's menu path. The shell's icon and every page's icon are one of these.
//
// Hosts read the properties; Activate and ProvideXdgActivationToken reach the
// callbacks; ContextMenu, SecondaryActivate and Scroll do nothing (hosts open
// the menu themselves from the Menu property, "/" while there is none).
// Changes are announced with the New* signals. The item registers itself
// with org.kde.StatusNotifierWatcher now if a watcher is present, otherwise
// when one appears, and again after a watcher restarts; having no watcher is
// not an error.
//
// Threads: main thread only (the GLib default main context, which must be
// the thread-default context when create() is called).
class StatusNotifierItem {
 public:
  // `connection` must be the process's shared session bus connection when
  // the item has a menu, because the menu library exports menus on that one.
  // The properties' menu_path is set by the item. Fails, with a one-line
  // description, for a menu DbusMenu refuses or when the object cannot be
  // exported (for example because the path is already taken).
  static std::expected<std::unique_ptr<StatusNotifierItem>, std::string> create(
      GDBusConnection* connection, ItemPlace place, ItemProperties properties,
      const ports::MenuSnapshot* menu, ItemCallbacks callbacks);
  ~StatusNotifierItem();  // unexports the item and its menu
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Shows new values and a new menu (nullptr: none), and announces what
  // changed. A menu DbusMenu refuses changes nothing of the menu and is
  // reported; the values are shown all the same.
  std::expected<void, std::string> update(ItemProperties properties, const ports::MenuSnapshot* menu);

  const std::string& object_path() const;

 private:
  struct Impl;
  explicit StatusNotifierItem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::freedesktop
