#include "platform/freedesktop/page_tray_items.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <exception>
#include <vector>

#include "platform/freedesktop/sni_interface_xml.hpp"
#include "platform/freedesktop/sni_properties.hpp"
#include "platform/freedesktop/tray_menu.hpp"
#include "platform/freedesktop/watcher_registration.hpp"
#include "base/exception_barrier.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {
namespace {

// Runs `task` from the loop, if the owner is still there.
void later(const std::shared_ptr<PageTrayItems*>& alive, std::function<void(PageTrayItems&)> task) {
  struct Posted {
    std::weak_ptr<PageTrayItems*> alive;
    std::function<void(PageTrayItems&)> task;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* posted = &CallbackData<Posted>::of(data);
        if (auto owner = posted->alive.lock()) base::guarded("page tray click", [&] { posted->task(**owner); });
        return G_SOURCE_REMOVE;
      },
      CallbackData<Posted>::make(alive, std::move(task)), &CallbackData<Posted>::destroy);
}

// A grey disc on a clear ground, 22 pixels a side (the usual tray size).
Argb32Image plain_icon() {
  constexpr int kSide = 22;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      if (dx * dx + dy * dy > (kSide / 2.0 - 2) * (kSide / 2.0 - 2)) continue;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = 0x80;
      pixel[3] = 0xff;
    }
  auto converted = to_argb32(base::Icon{kSide, kSide, rgba});
  return converted ? std::move(*converted) : Argb32Image{};
}

Argb32Image argb_of(const desktop::RgbaImage& image) {
  auto converted = to_argb32(base::Icon{image.width, image.height, image.rgba});
  return converted ? std::move(*converted) : Argb32Image{};
}

}  // namespace

struct PageTrayItems::Item {
  PageTrayItems* owner = nullptr;
  desktop::Handle rid = 0;
  std::string path;
  ItemProperties properties;
  GDBusNodeInfoPtr introspection;
  // The menu: its server and the items' bindings, rebuilt on every change.
  struct Binding {
    Item* item;
    desktop::Handle menu_item;
  };
  std::vector<std::unique_ptr<Binding>> bindings;
  std::vector<GObjectPtr<DbusmenuMenuitem>> menu_items;
  std::vector<SignalConnection> connections;
  GObjectPtr<DbusmenuServer> menu_server;
  std::unique_ptr<WatcherRegistration> registration;
  ExportedObject exported;

  void emit(const char* signal, GVariant* parameters = nullptr) {
    g_dbus_connection_emit_signal(owner->connection_, nullptr, path.c_str(),
                                  std::string(kItemInterface).c_str(), signal, parameters, nullptr);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Item*>(data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0) {
      // From the loop, not the bus dispatch: the page may remove the icon.
      later(self->owner->alive_, [rid = self->rid](PageTrayItems& owner) {
        if (owner.on_activate_) owner.on_activate_(rid);
      });
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer data) {
    const auto* self = static_cast<const Item*>(data);
    GVariant* value = item_property(self->properties, name);
    if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  static constexpr GDBusInterfaceVTable kVTable{&on_method, &on_get_property, nullptr, {}};

  static void on_menu_activated(DbusmenuMenuitem*, guint, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    later(binding->item->owner->alive_, [item = binding->menu_item](PageTrayItems& owner) {
      if (owner.on_menu_item_) owner.on_menu_item_(item);
    });
  }

  void add_rows(DbusmenuMenuitem* parent, const std::vector<desktop::MenuRow>& rows) {
    for (const desktop::MenuRow& row : rows) {
      auto node = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
      if (row.kind == desktop::MenuItemKind::Separator) {
        dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_LABEL, menu_label(row.text).c_str());
        dbusmenu_menuitem_property_set_bool(node.get(), DBUSMENU_MENUITEM_PROP_ENABLED, row.enabled);
        dbusmenu_menuitem_property_set_bool(node.get(), DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        if (row.kind == desktop::MenuItemKind::Check) {
          dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                         DBUSMENU_MENUITEM_TOGGLE_CHECK);
          dbusmenu_menuitem_property_set_int(node.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                             row.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                         : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        }
        if (row.kind == desktop::MenuItemKind::Submenu) {
          dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                         DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
          add_rows(node.get(), row.submenu);
        } else {
          auto& binding = bindings.emplace_back(std::make_unique<Binding>(Binding{this, row.item}));
          connections.emplace_back(node.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                   G_CALLBACK(&Item::on_menu_activated), binding.get());
        }
      }
      dbusmenu_menuitem_child_append(parent, node.get());
      menu_items.push_back(std::move(node));
    }
  }

  void set_menu(const desktop::MenuSnapshot* menu) {
    connections.clear();
    if (menu == nullptr) {
      menu_server.reset();
      menu_items.clear();
      bindings.clear();
      properties.menu_path.assign(1, '/');  // "/": no menu
      return;
    }
    auto root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    std::vector<GObjectPtr<DbusmenuMenuitem>> old_items = std::move(menu_items);
    std::vector<std::unique_ptr<Binding>> old_bindings = std::move(bindings);
    menu_items.clear();
    bindings.clear();
    add_rows(root.get(), menu->rows);
    properties.menu_path = path + "/Menu";
    if (!menu_server)
      menu_server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(properties.menu_path.c_str()));
    // A new root: the server tells hosts the layout changed.
    dbusmenu_server_set_root(menu_server.get(), root.get());
    menu_items.push_back(std::move(root));
  }
};

std::string PageTrayItems::object_path(desktop::Handle rid) {
  return "/ai/velquor/PageTray/" + std::to_string(rid);
}

PageTrayItems::PageTrayItems(GDBusConnection* connection, OnActivate on_activate, OnMenuItem on_menu_item)
    : connection_(connection), on_activate_(std::move(on_activate)),
      on_menu_item_(std::move(on_menu_item)) {}

PageTrayItems::~PageTrayItems() {
  alive_.reset();
  items_.clear();
}

bool PageTrayItems::show(const desktop::TrayIconState& state, const desktop::MenuSnapshot* menu) {
  if (connection_ == nullptr || g_dbus_connection_is_closed(connection_)) return false;
  auto it = items_.find(state.rid);
  const bool fresh = it == items_.end();
  if (fresh) {
    auto item = std::make_unique<Item>();
    item->owner = this;
    item->rid = state.rid;
    item->path = object_path(state.rid);
    item->introspection.reset(g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr));
    it = items_.emplace(state.rid, std::move(item)).first;
  }
  Item& item = *it->second;
  ItemProperties before = item.properties;
  item.properties.id = state.id;
  item.properties.title = state.title;
  item.properties.tooltip_title = state.tooltip;
  item.properties.passive = !state.visible;
  item.properties.icon = state.icon ? argb_of(*state.icon) : plain_icon();
  item.set_menu(menu);

  if (fresh) {
    ErrorSlot error;
    const guint id = g_dbus_connection_register_object(connection_, item.path.c_str(),
                                                       item.introspection->interfaces[0], &Item::kVTable,
                                                       &item, nullptr, error.out());
    if (id == 0) {
      base::diagnose("cannot export a page tray icon: " + error.message());
      items_.erase(it);
      return false;
    }
    item.exported = ExportedObject(connection_, id);
    item.registration = WatcherRegistration::start(connection_, item.path);
    return true;
  }
  if (before.title != item.properties.title) item.emit("NewTitle");
  if (before.tooltip_title != item.properties.tooltip_title) item.emit("NewToolTip");
  if (before.icon.argb != item.properties.icon.argb || before.icon.width != item.properties.icon.width)
    item.emit("NewIcon");
  if (before.passive != item.properties.passive)
    item.emit("NewStatus", g_variant_new("(s)", item.properties.passive ? "Passive" : "Active"));
  return true;
}

void PageTrayItems::remove(desktop::Handle rid) {
  auto it = items_.find(rid);
  if (it == items_.end()) return;
  Item& item = *it->second;
  item.exported.reset();
  item.registration.reset();
  item.connections.clear();
  item.menu_server.reset();
  items_.erase(it);
}

}  // namespace velquor::platform::freedesktop
