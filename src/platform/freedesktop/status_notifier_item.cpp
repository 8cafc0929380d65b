/*
 * Exports one tray item on the bus and keeps what hosts see in step with the values it is given.
 * GDBus calls the static handlers with the Impl as their data; property reads go through
 * item_property(), and clicks go to the callbacks with the stored activation token. create()
 * builds the menu, exports the object and then registers with the watcher, while the destructor
 * unexports first, so a handler does not meet a half-built or half-released item. update() swaps
 * the values before it emits signals, because hosts react to a signal by reading the property
 * again.
 */
#include "platform/freedesktop/status_notifier_item.hpp"

#include <utility>

#include "base/exception_barrier.hpp"
#include "platform/freedesktop/dbus_menu.hpp"
#include "platform/freedesktop/sni_interface_xml.hpp"
#include "platform/freedesktop/watcher_registration.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {

// GDBus and the menu callback hold raw pointers to this object, so it lives on the heap and keeps
// its address when the owning unique_ptr is moved.
struct StatusNotifierItem::Impl {
  GDBusConnection* connection = nullptr;
  ItemPlace place;
  ItemProperties properties;
  ItemCallbacks callbacks;
  // The token the host provided for the click that comes next.
  std::string activation_token;
  // The registered interface description is taken from this node, so it is kept for as long as the
  // item.
  GDBusNodeInfoPtr introspection;
  std::unique_ptr<DbusMenu> menu;
  std::unique_ptr<WatcherRegistration> registration;
  // Declared last so that it is unexported first, before anything the method
  // and property handlers read goes away.
  ExportedObject exported;

  // None of the methods declares a result, so one empty reply fits them all.
  static void on_method(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Reply first, so that a handler that takes long never stalls the host.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "ProvideXdgActivationToken") == 0) {
      const char* token = nullptr;
      g_variant_get(parameters, "(&s)", &token);
      // `token` points into `parameters`, so the text is copied; a second token before a click
      // replaces the first.
      self->activation_token = token;
    } else if (g_strcmp0(method, "Activate") == 0) {
      // The token is taken out before the callback runs, so it cannot be used for a later click,
      // even when no callback is set.
      const std::string token = std::exchange(self->activation_token, std::string());
      if (self->callbacks.on_activate)
        base::guarded("tray activate", [&] { self->callbacks.on_activate(token); });
    }
    // ContextMenu, SecondaryActivate and Scroll do nothing: hosts open the
    // menu themselves from the Menu property.
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar* /*sender*/, const gchar* /*path*/,
                                   const gchar* /*interface*/, const gchar* name, GError** error,
                                   gpointer data) {
    const auto* self = static_cast<const Impl*>(data);
    GVariant* value = item_property(self->properties, name);
    // GDBus expects an error to be set whenever a getter returns null.
    if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // The null entry is the property setter, as all properties are read-only.
  static constexpr GDBusInterfaceVTable kVTable{&on_method, &on_get_property, nullptr, {}};

  // Shows `next` as the menu (nullptr: none) and sets the Menu property.
  std::expected<void, std::string> set_menu(const ports::MenuSnapshot* next) {
    if (next == nullptr) {
      menu.reset();
      properties.menu_path.assign(1, '/');  // "/": no menu
      return {};
    }
    if (menu) {
      // An existing menu is updated in place; a refusal returns here, before the Menu property is
      // touched.
      if (auto shown = menu->show(*next); !shown) return shown;
    } else {
      // Capturing `this` holds because the Impl owns the menu and outlives it. A menu click uses
      // up the same token slot as Activate, so whichever comes first gets the token.
      auto made = DbusMenu::create(place.menu_path, *next, [this](ports::Handle item) {
        const std::string token = std::exchange(activation_token, std::string());
        if (callbacks.on_menu) callbacks.on_menu(item, token);
      });
      if (!made) return std::unexpected(made.error());
      menu = std::move(*made);
    }
    // Set after success alone, so a failed creation never points hosts at a menu path with nothing
    // behind it.
    properties.menu_path = place.menu_path;
    return {};
  }

  // The null destination broadcasts the signal, and a floating `parameters` is consumed by the
  // call. The send result is ignored, so a failed announcement is not reported.
  void emit(const char* signal, GVariant* parameters = nullptr) const {
    g_dbus_connection_emit_signal(connection, nullptr, place.object_path.c_str(),
                                  std::string(kItemInterface).c_str(), signal, parameters, nullptr);
  }
};

std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    GDBusConnection* connection, ItemPlace place, ItemProperties properties,
    const ports::MenuSnapshot* menu, ItemCallbacks callbacks) {
  if (connection == nullptr) return std::unexpected("no session bus connection");
  if (!g_variant_is_object_path(place.object_path.c_str()))
    return std::unexpected("not a D-Bus object path: " + place.object_path);
  auto impl = std::make_unique<Impl>();
  impl->connection = connection;
  impl->place = std::move(place);
  impl->properties = std::move(properties);
  impl->callbacks = std::move(callbacks);

  ErrorSlot error;
  impl->introspection.reset(g_dbus_node_info_new_for_xml(kItemIntrospection, error.out()));
  if (!impl->introspection) return std::unexpected("tray item interface: " + error.message());
  // The menu comes before the export, so the first property read already finds the right Menu
  // path.
  if (auto shown = impl->set_menu(menu); !shown) return std::unexpected(shown.error());

  ErrorSlot export_error;
  const guint id = g_dbus_connection_register_object(connection, impl->place.object_path.c_str(),
                                                     impl->introspection->interfaces[0], &Impl::kVTable,
                                                     impl.get(), nullptr, export_error.out());
  // GDBus returns 0 for a failed registration; leaving here releases the menu along with the Impl.
  if (id == 0) return std::unexpected("cannot export the tray item: " + export_error.message());
  impl->exported = ExportedObject(connection, id);
  // Registration comes last, since a host may read the item as soon as the watcher announces it.
  impl->registration = WatcherRegistration::start(
      connection, impl->place.service == WatcherService::BusName ? std::string() : impl->place.object_path);
  return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(impl)));
}

StatusNotifierItem::StatusNotifierItem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StatusNotifierItem::~StatusNotifierItem() {
  if (!impl_) return;
  // Stop answering and registering before the menu and the values go.
  impl_->exported.reset();
  impl_->registration.reset();
  impl_->menu.reset();
}

std::expected<void, std::string> StatusNotifierItem::update(ItemProperties properties,
                                                            const ports::MenuSnapshot* menu) {
  // The old values are kept whole so that they can be compared after the swap.
  const ItemProperties before = std::move(impl_->properties);
  impl_->properties = std::move(properties);
  // set_menu() leaves the path alone when it fails, so the current one is carried over first;
  // otherwise the caller's value would reach the hosts.
  impl_->properties.menu_path = before.menu_path;
  auto shown = impl_->set_menu(menu);
  const ItemProperties& now = impl_->properties;
  if (before.title != now.title) impl_->emit("NewTitle");
  if (before.tooltip_title != now.tooltip_title) impl_->emit("NewToolTip");
  // Width is compared as well because equal bytes can have different shapes: 2 by 8 and 4 by 4
  // pixels both take 64 bytes.
  if (before.icon.argb != now.icon.argb || before.icon.width != now.icon.width) impl_->emit("NewIcon");
  if (before.passive != now.passive)
    impl_->emit("NewStatus", g_variant_new("(s)", now.passive ? "Passive" : "Active"));
  // A menu failure is returned only now, so that changed values are still announced.
  return shown;
}

const std::string& StatusNotifierItem::object_path() const { return impl_->place.object_path; }

}  // namespace velquor::platform::freedesktop
