#include "platform/freedesktop/tray_item.hpp"

#include <exception>
#include <utility>

#include "base/exception_barrier.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/freedesktop/sni_interface_xml.hpp"
#include "platform/freedesktop/sni_properties.hpp"
#include "platform/freedesktop/tray_menu.hpp"
#include "platform/freedesktop/watcher_registration.hpp"

namespace velquor::platform::freedesktop {

namespace {

std::expected<void, std::string> require_shared_session_bus(GDBusConnection* connection) {
  if (connection == nullptr) return std::unexpected("no session bus connection for the tray");
  ErrorSlot error;
  auto shared =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!shared) return std::unexpected("no session bus for the tray: " + error.message());
  if (shared.get() != connection) {
    return std::unexpected("the tray needs the shared session bus connection");
  }
  return {};
}

}  // namespace

struct TrayItem::Impl {
  ItemProperties properties;
  TrayCallbacks callbacks;
  // The token the host provided for the click that comes next.
  std::string activation_token;
  GDBusNodeInfoPtr introspection;
  std::unique_ptr<TrayMenu> menu;
  std::unique_ptr<WatcherRegistration> registration;
  // Declared last so that it is unexported first, before anything the method
  // and property handlers read goes away.
  ExportedObject exported;

  static void on_method(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Reply first, so that a handler that takes long never stalls the host.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "ProvideXdgActivationToken") == 0) {
      const char* token = nullptr;
      g_variant_get(parameters, "(&s)", &token);
      self->activation_token = token;
    } else if (g_strcmp0(method, "Activate") == 0) {
      const std::string token = std::exchange(self->activation_token, std::string());
      if (self->callbacks.on_activate)
        base::guarded("tray activate", [&] { self->callbacks.on_activate(token); });
    }
    // ContextMenu, SecondaryActivate and Scroll do nothing: hosts open the
    // menu themselves from the Menu property.
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar* /*sender*/,
                                   const gchar* /*path*/, const gchar* /*interface*/,
                                   const gchar* name, GError** error, gpointer data) {
    const auto* self = static_cast<const Impl*>(data);
    GVariant* value = item_property(self->properties, name);
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
  }

  static constexpr GDBusInterfaceVTable kVTable{&on_method, &on_get_property, nullptr, {}};
};

std::expected<std::unique_ptr<TrayItem>, std::string> TrayItem::create(GDBusConnection* connection,
                                                                       TraySpec spec,
                                                                       TrayCallbacks callbacks) {
  if (auto bus = require_shared_session_bus(connection); !bus) return std::unexpected(bus.error());
  auto icon = to_argb32(spec.icon);
  if (!icon) return std::unexpected(icon.error());

  auto impl = std::make_unique<Impl>();
  impl->properties = ItemProperties{std::move(spec.id), std::move(spec.title),
                                    std::move(spec.tooltip), std::move(*icon),
                                    std::string(kMenuObjectPath)};
  impl->callbacks = std::move(callbacks);

  ErrorSlot error;
  impl->introspection.reset(g_dbus_node_info_new_for_xml(kItemIntrospection, error.out()));
  if (!impl->introspection) return std::unexpected("tray item interface: " + error.message());

  auto menu = TrayMenu::build(std::string(kMenuObjectPath), spec.menu,
                              [impl = impl.get()](std::string_view id) {
                                const std::string token =
                                    std::exchange(impl->activation_token, std::string());
                                if (impl->callbacks.on_menu) impl->callbacks.on_menu(id, token);
                              });
  if (!menu) return std::unexpected(menu.error());
  impl->menu = std::move(*menu);

  ErrorSlot export_error;
  const guint id = g_dbus_connection_register_object(
      connection, std::string(kItemObjectPath).c_str(), impl->introspection->interfaces[0],
      &Impl::kVTable, impl.get(), nullptr, export_error.out());
  if (id == 0) return std::unexpected("cannot export the tray item: " + export_error.message());
  impl->exported = ExportedObject(connection, id);
  impl->registration = WatcherRegistration::start(connection);
  return std::unique_ptr<TrayItem>(new TrayItem(std::move(impl)));
}

TrayItem::TrayItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayItem::~TrayItem() {
  if (!impl_) return;
  // Stop answering and registering before the menu and the values go.
  impl_->exported.reset();
  impl_->registration.reset();
  impl_->menu.reset();
}

}  // namespace velquor::platform::freedesktop
