#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ports/tray.hpp"

namespace velquor::platform::freedesktop {

using ports::TraySpec;

// Both callbacks get the activation token the host provided for the click
// (ProvideXdgActivationToken, which Wayland hosts call just before
// activating), or an empty text; a token is handed on once.
struct TrayCallbacks {
  // A host's Activate call: the primary (left) click on the item.
  std::function<void(std::string_view activation_token)> on_activate;
  // A menu item was chosen; the argument is its row id ("open", "quit", ...).
  std::function<void(std::string_view id, std::string_view activation_token)> on_menu;
};

// A StatusNotifierItem on the session bus: the object /StatusNotifierItem
// with interface org.kde.StatusNotifierItem, and its context menu exported
// over com.canonical.dbusmenu at /MenuBar.
//
// The item registers itself with org.kde.StatusNotifierWatcher under the
// connection's unique name, now if a watcher is present and otherwise when
// one appears, and again after a watcher restarts. Having no watcher is not
// an error: the item stays exported and waits.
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
                                                                       TraySpec spec,
                                                                       TrayCallbacks callbacks);
  ~TrayItem() override;  // unexports the item and its menu
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

 private:
  struct Impl;
  explicit TrayItem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::freedesktop
