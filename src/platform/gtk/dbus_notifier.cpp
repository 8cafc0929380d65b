#include "platform/gtk/dbus_notifier.hpp"

#include <cstring>

#include "platform/gtk/callback_guard.hpp"

namespace velquor::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 3000;
constexpr int kToastExpireMs = 25000;  // a "long" toast
constexpr int kServerDefaultExpire = -1;

GVariantPtr call(GDBusConnection* bus, const char* method, GVariant* parameters,
                 const GVariantType* reply_type) {
  ErrorSlot error;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, method, parameters,
                                                reply_type, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, error.out());
  return GVariantPtr(reply);
}

}  // namespace

DBusNotifier::DBusNotifier(std::string desktop_entry, MainThreadQueue& main_thread)
    : desktop_entry_(std::move(desktop_entry)), main_thread_(main_thread) {
  ErrorSlot error;
  bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus_) return;
  // The shell outlives its notification service: losing the bus must not end
  // the process, which is what the shared connection would do by default.
  g_dbus_connection_set_exit_on_close(bus_.get(), FALSE);
  // Subscribed from the main thread, so the signals arrive on the main loop.
  action_subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DBusNotifier::on_signal, this, nullptr);
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &DBusNotifier::on_signal, this, nullptr);
}

DBusNotifier::~DBusNotifier() {
  if (!bus_) return;
  if (action_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), action_subscription_);
  if (closed_subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), closed_subscription_);
}

bool DBusNotifier::show_plain(const PlainNotification& note) {
  return notify(Kind::Plain, note.app_name, note.title, note.body) != 0;
}

bool DBusNotifier::show_toast(const Toast& toast, ClickHandler on_click) {
  if (!bus_ || !server_supports_actions()) return false;
  // The handler is registered under the id while the lock is held, so an
  // ActionInvoked for it cannot be looked up before it is there.
  std::lock_guard lock(mutex_);
  const std::uint32_t id = notify(Kind::Toast, toast.app_name, toast.title, toast.body);
  if (id == 0) return false;
  click_handlers_[id] = std::move(on_click);
  return true;
}

bool DBusNotifier::server_supports_actions() {
  GVariantPtr reply = call(bus_.get(), "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"));
  if (!reply) return false;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  bool has_actions = false;
  const char* capability = nullptr;
  while (g_variant_iter_next(capabilities, "&s", &capability))
    if (std::strcmp(capability, "actions") == 0) has_actions = true;
  g_variant_iter_free(capabilities);
  return has_actions;
}

std::uint32_t DBusNotifier::notify(Kind kind, const std::string& app_name, const std::string& title,
                                   const std::string& body) {
  if (!bus_) return 0;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (kind == Kind::Toast) {
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  const int expire = kind == Kind::Toast ? kToastExpireMs : kServerDefaultExpire;

  GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(),
                                       body.c_str(), &actions, &hints, expire);
  GVariantPtr reply = call(bus_.get(), "Notify", parameters, G_VARIANT_TYPE("(u)"));
  if (!reply) return 0;
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

void DBusNotifier::on_signal(GDBusConnection*, const char*, const char*, const char*,
                             const char* signal, GVariant* parameters, gpointer self) {
  guarded("notification signal", [&] {
    auto* notifier = static_cast<DBusNotifier*>(self);
    guint32 id = 0;
    if (std::strcmp(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      // The action key is ignored: a toast has one action, its click.
      g_variant_get(parameters, "(u&s)", &id, nullptr);
      notifier->on_action_invoked(id);
    } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      g_variant_get(parameters, "(uu)", &id, nullptr);
      notifier->on_closed(id);
    }
  });
}

void DBusNotifier::on_action_invoked(std::uint32_t id) {
  ClickHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = click_handlers_.find(id);
    if (it == click_handlers_.end()) return;
    handler = std::move(it->second);
    click_handlers_.erase(it);
  }
  // Run outside the lock and outside the D-Bus dispatch: the handler queues
  // window work and may take its time.
  if (handler) main_thread_.post(std::move(handler));
}

void DBusNotifier::on_closed(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  click_handlers_.erase(id);
}

}  // namespace velquor::platform::gtk
