// Pages' tray icons against a real session bus (run under dbus-run-session),
// beside the shell's own icon: a second connection plays the tray host.

#include "platform/freedesktop/page_tray_items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/default_icon.hpp"
#include "bus_peer.hpp"
#include "desktop/tray.hpp"
#include "main_loop.hpp"
#include "platform/freedesktop/tray_item.hpp"

namespace velquor::platform::freedesktop {
namespace {

using testing::BusPeer;
using testing::run_until;

// Both tray icons in the test answer this same interface on one connection, so the object path
// alone decides which of them a call reaches.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

class PageTrayItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    // The session connection is shared within the process. This call adds a reference to it, which
    // TearDown gives back.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << "run this test under dbus-run-session";
  }
  void TearDown() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  std::string unique_name() const { return g_dbus_connection_get_unique_name(bus_); }

  // Reaches the connection under test by its unique name, so no well-known name is needed. The
  // assertions leave only this helper when they fail, and the test body then goes on.
  void call(BusPeer& host, const std::string& path, const char* interface, const char* method,
            GVariant* parameters) {
    auto reply = host.call(unique_name(), path, interface, method, parameters);
    ASSERT_TRUE(reply.has_value()) << path << " " << method << ": " << (reply ? "" : reply.error());
    // A successful reply comes with a reference that the receiver must drop.
    g_variant_unref(*reply);
  }

  // The dbusmenu id of the first top-level row of the menu at `path`, once
  // the menu library has exported it.
  gint32 first_row(BusPeer& host, const std::string& path) {
    // Starts out as an error, so a loop that ends without an answer leaves a readable failure and
    // not a null reply.
    std::expected<GVariant*, std::string> reply = std::unexpected("not asked");
    run_until([&] {
      // Parent 0 is the menu's root, depth 1 stops at its direct children, and the empty name list
      // asks for every property.
      reply = host.call(unique_name(), path, kMenuInterface, "GetLayout",
                        g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(nullptr, 0)));
      return reply.has_value();
    });
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    if (!reply) return 0;
    GVariant* root = nullptr;
    // The leading null skips the revision, and the @ hands back the root as a new reference that
    // is dropped below.
    g_variant_get(*reply, "(u@(ia{sv}av))", nullptr, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    // Stays 0 for a menu without rows. That is the root's own id, so it cannot be mistaken for a
    // row.
    gint32 id = 0;
    if (g_variant_n_children(children) > 0) {
      // The children are an array of variants, so each one has to be unwrapped before its first
      // field, the id, can be read.
      GVariant* boxed = g_variant_get_child_value(children, 0);
      GVariant* child = g_variant_get_variant(boxed);
      g_variant_get_child(child, 0, "i", &id);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(*reply);
    return id;
  }

  GDBusConnection* bus_ = nullptr;
};

// A Wayland host hands each icon the token for the click on it. A page's icon
// takes it like the shell's, and it goes with that icon's click only: the
// shell's next click gets none of it.
TEST_F(PageTrayItemsTest, APageIconTakesAnActivationTokenThatGoesWithItsOwnClickOnly) {
  std::vector<std::string> shell_tokens;
  // The shell's icon shares the connection with the page's icon, so a token kept per connection
  // instead of per icon would show up in shell_tokens.
  auto shell = TrayItem::create(
      bus_,
      TraySpec{std::string(desktop::kTrayId), "Velquor", std::string(desktop::kTrayTooltip),
               base::Icon{base::kDefaultIconSize, base::kDefaultIconSize, base::default_icon_rgba()},
               desktop::tray_menu()},
      TrayCallbacks{[&](std::string_view token) { shell_tokens.emplace_back(token); }, {}});
  ASSERT_TRUE(shell.has_value()) << (shell ? "" : shell.error());

  std::vector<ports::Handle> clicked, chosen;
  // Neither page callback is given a token, so only the shell's record can reveal one that went
  // astray.
  PageTrayItems pages(
      bus_, [&](ports::Handle rid) { clicked.push_back(rid); },
      [&](ports::Handle item) { chosen.push_back(item); });
  ports::TrayIconState icon;
  icon.rid = 5;
  icon.id = "orders";
  icon.title = "Orders";
  ports::MenuSnapshot menu{9, {ports::MenuRow{}}};
  // The row's item differs from the icon's rid, 5, so a callback that passed the wrong handle
  // would fail the comparison.
  menu.rows[0].item = 42;
  menu.rows[0].text = "Buy";
  ASSERT_TRUE(pages.show(icon, &menu));
  const std::string page_path = PageTrayItems::object_path(5);

  BusPeer host;
  call(host, page_path, kItemInterface, "ProvideXdgActivationToken", g_variant_new("(s)", "page-token"));
  call(host, page_path, kItemInterface, "Activate", g_variant_new("(ii)", 1, 1));
  ASSERT_TRUE(run_until([&] { return clicked.size() == 1; }));
  EXPECT_EQ(clicked, std::vector<ports::Handle>{5});

  call(host, page_path, kItemInterface, "ProvideXdgActivationToken", g_variant_new("(s)", "menu-token"));
  // The arguments are the row id, the event name, its data and a timestamp.
  call(host, page_path + "/Menu", kMenuInterface, "Event",
       g_variant_new("(isvu)", first_row(host, page_path + "/Menu"), "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(run_until([&] { return chosen.size() == 1; }));
  EXPECT_EQ(chosen, std::vector<ports::Handle>{42});

  // By now the page icon has been given two tokens. The shell's first click must still report an
  // empty one.
  call(host, "/StatusNotifierItem", kItemInterface, "Activate", g_variant_new("(ii)", 1, 1));
  ASSERT_TRUE(run_until([&] { return shell_tokens.size() == 1; }));
  EXPECT_EQ(shell_tokens, std::vector<std::string>{""});
  // The shell's click must not be counted as a click on the page's icon.
  EXPECT_EQ(clicked.size(), 1u);
}

}  // namespace
}  // namespace velquor::platform::freedesktop
