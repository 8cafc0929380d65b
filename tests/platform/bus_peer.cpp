/*
 * Acts as a separate client on the session bus, making method calls and optionally serving the
 * watcher object over one private connection. Calls are sent asynchronously and waited for by
 * running the default main context, so an object served from that context in the same process can
 * answer while the test waits. Becoming the watcher uses the same call path to claim the name,
 * after which incoming registrations collect in a list the test reads. Setup failures abort the
 * run, while failed calls come back as error text.
 */
#include "bus_peer.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "main_loop.hpp"

namespace velquor::testing {

namespace {

constexpr const char* kWatcherXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
)xml";

// Lives on the stack of call() and is filled by on_reply(). Once done is true, a null reply means
// that error holds the reason.
struct PendingCall {
  bool done = false;
  GVariant* reply = nullptr;
  std::string error;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  pending->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error != nullptr) {
    pending->error = error->message;
    g_error_free(error);
  }
  pending->done = true;
}

}  // namespace

BusPeer::BusPeer() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address != nullptr) {
    // Connecting by address gives a client distinct from the process-wide connection of
    // g_bus_get_sync(). The message bus flag makes it say Hello to the daemon, which assigns its
    // unique name.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  // Reached after a failed address lookup as well as a failed connect; error holds the text of
  // whichever happened.
  if (connection_ == nullptr) {
    std::cerr << "no session bus (run the test under dbus-run-session): "
              << (error != nullptr ? error->message : "") << '\n';
    std::abort();
  }
}

BusPeer::~BusPeer() {
  // Zero and null mean become_watcher() never registered anything. The object is withdrawn before
  // the connection that carries it closes.
  if (watcher_object_ != 0) g_dbus_connection_unregister_object(connection_, watcher_object_);
  if (watcher_info_ != nullptr) g_dbus_node_info_unref(watcher_info_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

std::expected<GVariant*, std::string> BusPeer::call(const std::string& destination,
                                                    const std::string& path,
                                                    const std::string& interface,
                                                    const std::string& method,
                                                    GVariant* parameters) {
  PendingCall pending;
  // A floating parameters value is consumed here. No reply type is given, so a reply of whatever
  // signature is accepted, and the timeout is 15000 milliseconds against the wait's 60 seconds.
  g_dbus_connection_call(connection_, destination.c_str(), path.c_str(), interface.c_str(),
                         method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 15000,
                         nullptr, &on_reply, &pending);
  // The call times out on its own well before the wait's deadline, so the
  // callback always runs before `pending` goes.
  run_until([&] { return pending.done; }, std::chrono::seconds(60));
  if (pending.reply == nullptr) return std::unexpected(pending.error);
  // The caller owns this reference and must release it with g_variant_unref().
  return pending.reply;
}

std::expected<GVariant*, std::string> BusPeer::property(const std::string& destination,
                                                        const std::string& path,
                                                        const std::string& interface,
                                                        const std::string& name) {
  auto reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface.c_str(), name.c_str()));
  if (!reply) return reply;
  GVariant* boxed = nullptr;
  // Unpacking "v" yields a new reference to the inner value, so it survives the release of the
  // reply and passes to the caller. A reply of (<'x'>) gives 'x'.
  g_variant_get(*reply, "(v)", &boxed);
  g_variant_unref(*reply);
  return boxed;
}

void BusPeer::on_watcher_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<BusPeer*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // The & borrows the string from parameters, so it is copied into registrations_ while the call
    // is still being handled.
    g_variant_get(parameters, "(&s)", &service);
    self->registrations_.emplace_back(service);
  }
  // Both methods get an empty reply, including the host registration that is not recorded, so the
  // caller is not left to time out.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void BusPeer::become_watcher() {
  GError* error = nullptr;
  watcher_info_ = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
  static const GDBusInterfaceVTable vtable{&BusPeer::on_watcher_call, nullptr, nullptr, {}};
  // Registered before the name is requested, so that an item which calls as soon as the name
  // appears finds the object in place.
  watcher_object_ = g_dbus_connection_register_object(
      connection_, "/StatusNotifierWatcher", watcher_info_->interfaces[0], &vtable, this, nullptr,
      &error);
  if (watcher_object_ == 0) {
    std::cerr << "fake watcher: " << error->message << '\n';
    std::abort();
  }
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName",
                    g_variant_new("(su)", "org.kde.StatusNotifierWatcher",
                                  static_cast<guint32>(4) /* do not queue */));
  if (!reply) {
    std::cerr << "fake watcher: " << reply.error() << '\n';
    std::abort();
  }
  guint32 result = 0;
  g_variant_get(*reply, "(u)", &result);
  g_variant_unref(*reply);
  // Without queueing, a name that already has another owner gives 3 at once, so the test stops
  // here instead of waiting for registrations that would go to someone else.
  if (result != 1 /* primary owner */) {
    std::cerr << "fake watcher: the name is taken (" << result << ")\n";
    std::abort();
  }
}

}  // namespace velquor::testing
