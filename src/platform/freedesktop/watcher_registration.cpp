/*
 * Watches the bus for the watcher's name and answers each appearance with an asynchronous
 * registration call. The name watch calls back with a raw Impl pointer, whereas the reply handler
 * gets no user data and only reports errors. All calls share one cancellable, so destruction
 * cancels whichever are still waiting.
 */
#include "platform/freedesktop/watcher_registration.hpp"

#include "base/diagnostics.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {

struct WatcherRegistration::Impl {
  GObjectPtr<GDBusConnection> connection;
  std::string service;
  // Cancels a registration still in flight when the item goes, so that its
  // reply is dropped silently. The reply handler reads nothing of this object.
  std::unique_ptr<CancelOnDestroy> pending = std::make_unique<CancelOnDestroy>();
  NameWatch watch;

  static void on_registered(GObject* source, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (reply) return;
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
      base::diagnose("the status notifier watcher did not register the tray item: " +
                     error.message());
  }

  static void on_watcher_appeared(GDBusConnection* connection, const gchar* /*name*/,
                                  const gchar* owner, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar* unique_name = g_dbus_connection_get_unique_name(connection);
    // Null when the connection is not to a message bus; even an explicit service is then not sent.
    if (unique_name == nullptr) return;
    const char* service = self->service.empty() ? unique_name : self->service.c_str();
    // Addressed to the owner that appeared, not to kWatcherName, so a change of owner in between
    // cannot redirect the call.
    g_dbus_connection_call(connection, owner, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", service),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, self->pending->get(),
                           &Impl::on_registered, nullptr);
  }
};

std::unique_ptr<WatcherRegistration> WatcherRegistration::start(GDBusConnection* connection,
                                                               std::string service) {
  auto impl = std::make_unique<Impl>();
  impl->service = std::move(service);
  impl->connection = GObjectPtr<GDBusConnection>::retain(connection);
  // The callback data is the heap-allocated Impl, whose address stays the same when its unique_ptr
  // moves into the returned object.
  impl->watch = NameWatch(g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &Impl::on_watcher_appeared,
      nullptr, impl.get(), nullptr));
  return std::unique_ptr<WatcherRegistration>(new WatcherRegistration(std::move(impl)));
}

WatcherRegistration::WatcherRegistration(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WatcherRegistration::~WatcherRegistration() {
  if (!impl_) return;
  // The watch goes first because on_watcher_appeared dereferences pending, which is null after the
  // next line.
  impl_->watch.reset();
  impl_->pending.reset();
}

}  // namespace velquor::platform::freedesktop
