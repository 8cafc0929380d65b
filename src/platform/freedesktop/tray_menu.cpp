/*
 * Builds a menu from a list of rows and exports it through libdbusmenu. build() checks the rows,
 * makes one menu item per row under a common root, and starts the server once the tree is
 * complete. A click runs from the library's signal through the row's ItemBinding to the single
 * choice callback, which gets the row's id. Bindings and callback live in the Impl, so they must
 * outlast the signal connections.
 */
#include "platform/freedesktop/tray_menu.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <exception>
#include <vector>

#include "base/exception_barrier.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {

// The menu library reads a single underscore as the mark of an access key, so "my_file" is sent as
// "my__file" to show one.
std::string menu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label.push_back(c);
    if (c == '_') label.push_back('_');
  }
  return label;
}

namespace {

// What a chosen item needs to report itself; lives as long as the menu.
struct ItemBinding {
  std::string id;
  // Points at the callback stored in the Impl, which all bindings share.
  const TrayMenu::OnChoice* on_choice = nullptr;
};

// The guard keeps an exception from unwinding through GLib's C code; an empty callback makes the
// click do nothing.
void on_item_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer data) {
  const auto* binding = static_cast<const ItemBinding*>(data);
  base::guarded("tray menu", [&] {
    if (*binding->on_choice) (*binding->on_choice)(binding->id);
  });
}

// Compares each id with those before it, which is quadratic but cheap for a short menu. Unique ids
// matter because the id is all the callback gets to tell rows apart.
std::expected<void, std::string> check_rows(std::span<const ports::MenuEntry> rows) {
  std::vector<std::string_view> seen;
  for (const ports::MenuEntry& row : rows) {
    // Separators cannot be chosen, so they may lack an id and text.
    if (row.kind != ports::MenuEntryKind::Item) continue;
    if (row.id.empty() || row.text.empty()) {
      return std::unexpected("a tray menu item needs an id and a text");
    }
    for (std::string_view id : seen) {
      if (id == row.id) return std::unexpected("tray menu item id repeated: " + std::string(row.id));
    }
    seen.push_back(row.id);
  }
  return {};
}

}  // namespace

struct TrayMenu::Impl {
  std::string object_path;
  OnChoice on_choice;
  // Declared before the server and items so that the bindings outlive every
  // signal connection that points at them.
  std::vector<std::unique_ptr<ItemBinding>> bindings;
  GObjectPtr<DbusmenuMenuitem> root;
  std::vector<GObjectPtr<DbusmenuMenuitem>> items;
  std::vector<SignalConnection> connections;
  GObjectPtr<DbusmenuServer> server;
};

std::expected<std::unique_ptr<TrayMenu>, std::string> TrayMenu::build(
    std::string object_path, std::span<const ports::MenuEntry> rows, OnChoice on_choice) {
  if (!g_variant_is_object_path(object_path.c_str())) {
    return std::unexpected("not a D-Bus object path: " + object_path);
  }
  // Rows are checked before anything is created, so a bad row leaves nothing on the bus.
  if (auto checked = check_rows(rows); !checked) return std::unexpected(checked.error());

  auto impl = std::make_unique<Impl>();
  impl->object_path = std::move(object_path);
  // Moved into place before the loop, because the bindings store the address of this member.
  impl->on_choice = std::move(on_choice);
  impl->root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
  for (const ports::MenuEntry& row : rows) {
    auto item = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    if (row.kind == ports::MenuEntryKind::Separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                     menu_label(row.text).c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
      // Each binding is allocated on its own, so its address stays valid for the signal when the
      // vector grows. The id is copied, so the caller's rows may go after build().
      auto& binding = impl->bindings.emplace_back(
          std::make_unique<ItemBinding>(ItemBinding{std::string(row.id), &impl->on_choice}));
      impl->connections.emplace_back(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                     G_CALLBACK(on_item_activated), binding.get());
    }
    dbusmenu_menuitem_child_append(impl->root.get(), item.get());
    // Separators are kept here too, but they have no binding or connection.
    impl->items.push_back(std::move(item));
  }
  // The server is created after the loop, so hosts do not see a partly filled menu.
  impl->server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(impl->object_path.c_str()));
  dbusmenu_server_set_root(impl->server.get(), impl->root.get());
  return std::unique_ptr<TrayMenu>(new TrayMenu(std::move(impl)));
}

TrayMenu::TrayMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayMenu::~TrayMenu() {
  if (!impl_) return;
  // Stop reporting before anything is released, then drop the server first:
  // that unexports the menu while its items still exist.
  impl_->connections.clear();
  impl_->server.reset();
}

const std::string& TrayMenu::object_path() const { return impl_->object_path; }

}  // namespace velquor::platform::freedesktop
