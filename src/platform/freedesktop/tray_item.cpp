/*
 * Builds the shell's own tray icon as a thin layer over StatusNotifierItem. create() checks the
 * bus connection, converts the icon and passes both on with the shell's fixed paths; the first
 * step to fail ends it with that step's message. After that the object merely owns the item, and
 * destroying it takes the item off the bus.
 */
#include "platform/freedesktop/tray_item.hpp"

#include <utility>

#include "platform/freedesktop/sni_interface_xml.hpp"
#include "platform/freedesktop/status_notifier_item.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {

namespace {

std::expected<void, std::string> require_shared_session_bus(GDBusConnection* connection) {
  if (connection == nullptr) return std::unexpected("no session bus connection for the tray");
  ErrorSlot error;
  auto shared =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!shared) return std::unexpected("no session bus for the tray: " + error.message());
  // GLib hands out one shared connection per bus, so comparing pointers is enough; a private
  // connection to the same bus is rejected.
  if (shared.get() != connection) {
    return std::unexpected("the tray needs the shared session bus connection");
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<TrayItem>, std::string> TrayItem::create(GDBusConnection* connection,
                                                                       const TraySpec& spec,
                                                                       TrayCallbacks callbacks) {
  if (auto bus = require_shared_session_bus(connection); !bus) return std::unexpected(bus.error());
  auto icon = to_argb32(spec.icon);
  if (!icon) return std::unexpected(icon.error());
  // The empty last value is the menu path, which StatusNotifierItem fills in itself, and `passive`
  // keeps its default of false.
  auto item = StatusNotifierItem::create(
      connection,
      ItemPlace{std::string(kItemObjectPath), std::string(kMenuObjectPath), WatcherService::BusName},
      ItemProperties{spec.id, spec.title, spec.tooltip, std::move(*icon), {}}, &spec.menu,
      ItemCallbacks{std::move(callbacks.on_activate), std::move(callbacks.on_menu)});
  if (!item) return std::unexpected(item.error());
  return std::unique_ptr<TrayItem>(new TrayItem(std::move(*item)));
}

TrayItem::TrayItem(std::unique_ptr<StatusNotifierItem> item) : item_(std::move(item)) {}

// Defined here because the header only forward-declares StatusNotifierItem, and deleting it needs
// the full type.
TrayItem::~TrayItem() = default;

}  // namespace velquor::platform::freedesktop
