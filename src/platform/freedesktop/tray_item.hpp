#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ports/tray.hpp"

namespace velquor::platform::freedesktop {

class StatusNotifierItem;

using ports::TraySpec;

// Both callbacks get the activation token the host provided for the click
// (ProvideXdgActivationToken, which Wayland hosts call just before
// activating), or an empty text; a token is handed on once.
struct TrayCallbacks {
  // A host's Activate call: the primary (left) click on the item.
  std::function<void(std::string_view activation_token)> on_activate;
  // A menu row was chosen; the argument is the row's item (desktop/tray.hpp
  // names the shell's).
  std::function<void(ports::Handle item, std::string_view activation_token)> on_menu;
};

// The shell's own StatusNotifierItem on the session bus: the object
// /StatusNotifierItem with interface org.kde.StatusNotifierItem, and its
// context menu exported over com.canonical.dbusmenu at /MenuBar. It is the
// one item and menu builder pages' icons use as well (StatusNotifierItem,
// DbusMenu), at the shell's own paths and registered with the watcher under
// the connection's unique name.
//
// Threads: create(), the destructor and both callbacks run on the main thread
// (the GLib default main context, which must be the thread-default context
// when create() is called). A callback that throws is reported as one
// diagnostic line; nothing propagates into GLib. The callbacks must not destroy the item.
class TrayItem final : public ports::Tray {
 public:
  inline static constexpr std::string_view kMenuObjectPath = "/MenuBar";

  // `connection` must be the process's shared session bus connection (the one
  // g_bus_get_sync(G_BUS_TYPE_SESSION) and GApplication use), because the menu
  // library exports the menu on that connection. Fails, with a one-line
  // description, when the icon is not a valid RGBA image, a menu row is not
  // usable, the connection is not the shared session bus, or the item object
  // cannot be exported (for example because the path is already taken). Such
  // a failure is a fatal start-up error for the caller.
  static std::expected<std::unique_ptr<TrayItem>, std::string> create(GDBusConnection* connection,
                                                                       const TraySpec& spec,
                                                                       TrayCallbacks callbacks);
  ~TrayItem() override;  // unexports the item and its menu
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

 private:
  explicit TrayItem(std::unique_ptr<StatusNotifierItem> item);
  std::unique_ptr<StatusNotifierItem> item_;
};

}  // namespace velquor::platform::freedesktop
