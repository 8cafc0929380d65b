/*
 * Turns a menu snapshot into a tree of dbusmenu items and serves it at one object path. A snapshot
 * is first checked as a whole, then drawn into a new Tree, whose root is handed to the server;
 * create() and show() both take this path. A choice comes back as an item's activation signal,
 * whose binding leads to the Impl and its on_choice. Because bindings are plain pointers into a
 * Tree, the old connections must be cut before their Tree is replaced or destroyed.
 */
#include "platform/freedesktop/dbus_menu.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <set>
#include <vector>

#include "base/exception_barrier.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {

std::string menu_label(std::string_view text) {
  std::string label;
  // Enough for a text without underscores; each '_' takes one more, so "a_b" (3 characters)
  // becomes "a__b" (4).
  label.reserve(text.size());
  for (char c : text) {
    label.push_back(c);
    if (c == '_') label.push_back('_');
  }
  return label;
}

namespace {

// Must cover the kinds that add_rows() connects to a binding, which is each one that is neither a
// separator nor a submenu; a kind left out here would have its item go unchecked.
bool choosable(const ports::MenuRow& row) {
  return row.kind == ports::MenuItemKind::Normal || row.kind == ports::MenuItemKind::Check;
}

// Checks depth first and stops at the first bad row. The set is shared by all levels, so item 7 at
// the top and again inside a submenu is refused too. Items of separators and submenus are ignored
// and may be 0.
std::expected<void, std::string> check_rows(const std::vector<ports::MenuRow>& rows,
                                            std::set<ports::Handle>& seen) {
  for (const ports::MenuRow& row : rows) {
    if (choosable(row)) {
      if (row.item == 0) return std::unexpected("a menu row that can be chosen needs an item");
      if (!seen.insert(row.item).second)
        return std::unexpected("a menu item on two rows: " + std::to_string(row.item));
    }
    if (auto nested = check_rows(row.submenu, seen); !nested) return nested;
  }
  return {};
}

}  // namespace

struct DbusMenu::Impl {
  // What a chosen row needs to report itself; lives as long as its row.
  struct Binding {
    // The Impl's address is kept here, so an Impl must stay where it was when its tree was built.
    const Impl* menu;
    ports::Handle item;
  };
  // One drawing of the menu: its items and their signal connections. The
  // bindings are declared first so that they outlive every connection that
  // points at them.
  struct Tree {
    std::vector<std::unique_ptr<Binding>> bindings;
    std::vector<GObjectPtr<DbusmenuMenuitem>> items;  // the root first
    std::vector<SignalConnection> connections;
  };

  std::string object_path;
  OnChoice on_choice;
  Tree tree;
  GObjectPtr<DbusmenuServer> server;

  static void on_item_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer data) {
    const auto* binding = static_cast<const Binding*>(data);
    // An exception from the handler must not unwind through GLib's C frames.
    base::guarded("tray menu", [&] {
      if (binding->menu->on_choice) binding->menu->on_choice(binding->item);
    });
  }

  // Appends the rows to `parent` in order and recurses into submenus, collecting items, bindings
  // and connections of all levels in the one Tree.
  void add_rows(Tree& into, DbusmenuMenuitem* parent, const std::vector<ports::MenuRow>& rows) const {
    for (const ports::MenuRow& row : rows) {
      auto node = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
      if (row.kind == ports::MenuItemKind::Separator) {
        dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_LABEL, menu_label(row.text).c_str());
        dbusmenu_menuitem_property_set_bool(node.get(), DBUSMENU_MENUITEM_PROP_ENABLED, row.enabled);
        dbusmenu_menuitem_property_set_bool(node.get(), DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        if (row.kind == ports::MenuItemKind::Check) {
          dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                         DBUSMENU_MENUITEM_TOGGLE_CHECK);
          dbusmenu_menuitem_property_set_int(node.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                             row.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                         : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        }
        if (row.kind == ports::MenuItemKind::Submenu) {
          dbusmenu_menuitem_property_set(node.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                         DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
          add_rows(into, node.get(), row.submenu);
        } else {
          // Each binding is allocated on its own, so the pointer handed to GLib stays valid when
          // the vector grows or the Tree is moved.
          auto& binding = into.bindings.emplace_back(std::make_unique<Binding>(Binding{this, row.item}));
          into.connections.emplace_back(node.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                        G_CALLBACK(&Impl::on_item_activated), binding.get());
        }
      }
      dbusmenu_menuitem_child_append(parent, node.get());
      // A submenu's rows land before the submenu itself: a submenu S holding A gives root, A, S.
      // Only the root's place at the front is relied on.
      into.items.push_back(std::move(node));
    }
  }

  Tree build(const ports::MenuSnapshot& menu) const {
    Tree tree;
    // The root is a bare container for the top rows. It goes in first because create() and show()
    // take items.front() as the root.
    tree.items.push_back(GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new()));
    add_rows(tree, tree.items.front().get(), menu.rows);
    return tree;
  }
};

std::expected<std::unique_ptr<DbusMenu>, std::string> DbusMenu::create(std::string object_path,
                                                                       const ports::MenuSnapshot& menu,
                                                                       OnChoice on_choice) {
  if (!g_variant_is_object_path(object_path.c_str()))
    return std::unexpected("not a D-Bus object path: " + object_path);
  std::set<ports::Handle> seen;
  if (auto checked = check_rows(menu.rows, seen); !checked) return std::unexpected(checked.error());

  auto impl = std::make_unique<Impl>();
  impl->object_path = std::move(object_path);
  impl->on_choice = std::move(on_choice);
  // Built only once the Impl sits on the heap, since the bindings store its address.
  impl->tree = impl->build(menu);
  impl->server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(impl->object_path.c_str()));
  dbusmenu_server_set_root(impl->server.get(), impl->tree.items.front().get());
  return std::unique_ptr<DbusMenu>(new DbusMenu(std::move(impl)));
}

DbusMenu::DbusMenu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DbusMenu::~DbusMenu() {
  if (!impl_) return;
  // Stop reporting before anything is released, then drop the server first:
  // that unexports the menu while its items still exist.
  impl_->tree.connections.clear();
  impl_->server.reset();
}

std::expected<void, std::string> DbusMenu::show(const ports::MenuSnapshot& menu) {
  std::set<ports::Handle> seen;
  if (auto checked = check_rows(menu.rows, seen); !checked) return checked;
  // The rows shown so far stop reporting first; a new root makes the server
  // tell hosts that the layout changed.
  impl_->tree.connections.clear();
  // Drawn completely before the server sees it, while the old items stay alive in impl_->tree
  // until the new root is set.
  Impl::Tree next = impl_->build(menu);
  dbusmenu_server_set_root(impl_->server.get(), next.items.front().get());
  // Members are replaced in declaration order, so the old bindings go before the old connections
  // would; this works because the connections were cleared above.
  impl_->tree = std::move(next);
  return {};
}

const std::string& DbusMenu::object_path() const { return impl_->object_path; }

}  // namespace velquor::platform::freedesktop
