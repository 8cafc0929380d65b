// The tray item against a real session bus (run under dbus-run-session): a
// second connection plays the status notifier watcher and the tray host.

#include "platform/freedesktop/tray_item.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "base/default_icon.hpp"
#include "bus_peer.hpp"
#include "desktop/tray.hpp"
#include "main_loop.hpp"

namespace velquor::platform::freedesktop {
namespace {

using testing::BusPeer;
using testing::run_until;

// The path is fixed, so one connection can carry a single item at a time. The tests of a second
// create and of destruction depend on that.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Filled by the callbacks that make_item installs. Clicks and menu choices both append to tokens,
// so its order is that of the callbacks, whatever their kind.
struct Recorded {
  int activations = 0;
  std::vector<std::string> choices;
  std::vector<std::string> tokens;  // the activation token of each callback
};

class TrayItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    // Returns the process's shared session connection with an added reference, which TearDown
    // releases.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << "run this test under dbus-run-session";
  }
  void TearDown() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  static TraySpec spec() {
    return TraySpec{std::string(desktop::kTrayId), "Velquor", std::string(desktop::kTrayTooltip),
                    base::Icon{base::kDefaultIconSize, base::kDefaultIconSize,
                              base::default_icon_rgba()},
                    desktop::tray_menu()};
  }

  // The callbacks hold a pointer to the fixture. Tests keep the item in a local variable, so it is
  // gone before TearDown releases the bus. A failed create is reported without stopping the test
  // and gives null, because a fatal assertion cannot be used in a function that returns a value.
  std::unique_ptr<TrayItem> make_item() {
    auto item = TrayItem::create(bus_, spec(),
                                 TrayCallbacks{[this](std::string_view token) {
                                                 ++recorded_.activations;
                                                 recorded_.tokens.emplace_back(token);
                                               },
                                               [this](ports::Handle item, std::string_view token) {
                                                 // A handle without a name is recorded as "?", so it
                                                 // fails the comparison instead of disappearing.
                                                 recorded_.choices.emplace_back(
                                                     desktop::tray_item_name(item).value_or("?"));
                                                 recorded_.tokens.emplace_back(token);
                                               }});
    EXPECT_TRUE(item.has_value()) << (item ? "" : item.error());
    return item ? std::move(*item) : nullptr;
  }

  std::string unique_name() const { return g_dbus_connection_get_unique_name(bus_); }

  // The menu's layout, once the menu library has exported it.
  GVariant* layout(BusPeer& host) {
    // Holds an error from the start, so a poll that never succeeds still has a message to print.
    std::expected<GVariant*, std::string> reply = std::unexpected("not asked");
    run_until([&] {
      // Parent 0 with depth -1 asks for the whole tree below the root, and the empty list for
      // every property.
      reply = host.call(unique_name(), "/MenuBar", kMenuInterface, "GetLayout",
                        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
      return reply.has_value();
    });
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    // The caller owns the returned reply and must unref it. It is null when the menu never
    // answered.
    return reply ? *reply : nullptr;
  }

  GDBusConnection* bus_ = nullptr;
  Recorded recorded_;
};

// One row as a host sees it. A property missing from the reply leaves its string empty, which is
// how ordinary rows come to have no type.
struct MenuRow {
  gint32 id;
  std::string type;
  std::string label;
};

// Unpacks a GetLayout reply, a revision followed by the root node, into the root's direct rows in
// menu order. The reply stays the caller's, and the rows hold copies that outlive it.
std::vector<MenuRow> children_of(GVariant* layout_reply) {
  std::vector<MenuRow> rows;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &root);
  // A node is an id, its properties and its children, so index 2 is the child array.
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each child is boxed in a variant of its own and has to be unwrapped first.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuRow row{};
    GVariant* props = nullptr;
    // The id is copied out, the properties come as a new reference, and the null skips any deeper
    // children.
    g_variant_get(child, "(i@a{sv}av)", &row.id, &props, nullptr);
    const gchar* text = nullptr;
    // The looked-up text points into props, so it must be copied into the row before props is
    // released below.
    if (g_variant_lookup(props, "type", "&s", &text)) row.type = text;
    if (g_variant_lookup(props, "label", "&s", &text)) row.label = text;
    rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return rows;
}

TEST_F(TrayItemTest, RegistersWithAWatcherThatIsAlreadyThere) {
  BusPeer watcher;
  // The watcher has to own its name before the item is made, or this would test the late arrival
  // covered by the next test.
  watcher.become_watcher();
  auto item = make_item();
  ASSERT_TRUE(run_until([&] { return !watcher.registrations().empty(); }));
  // The item registers under its connection's unique name, so a host can reach it without a
  // well-known name.
  EXPECT_EQ(watcher.registrations().front(), unique_name());
}

TEST_F(TrayItemTest, RegistersWhenTheWatcherAppearsLaterAndAgainAfterItRestarts) {
  auto item = make_item();
  {
    // The block ends the first watcher before the second is created, which plays a restart. The
    // item is left alone throughout and has to notice the new watcher by itself.
    BusPeer first;
    first.become_watcher();
    ASSERT_TRUE(run_until([&] { return !first.registrations().empty(); }));
    EXPECT_EQ(first.registrations().front(), unique_name());
  }
  BusPeer second;
  second.become_watcher();
  ASSERT_TRUE(run_until([&] { return !second.registrations().empty(); }));
  EXPECT_EQ(second.registrations().front(), unique_name());
}

TEST_F(TrayItemTest, HostsReadTheProperties) {
  auto item = make_item();
  BusPeer host;
  // Hands the caller a reference to unref, or null after a reported failure. That is why each use
  // below first asserts that the value is not null.
  auto get = [&](const char* name) {
    auto value = host.property(unique_name(), kItemPath, kItemInterface, name);
    EXPECT_TRUE(value.has_value()) << name << ": " << (value ? "" : value.error());
    return value ? *value : nullptr;
  };
  struct StringProperty {
    const char* name;
    const char* value;
  };
  // The empty IconName leaves hosts with the pixels in IconPixmap, which are checked further down.
  const std::array<StringProperty, 5> strings{{
      {"Id", "velquor-tray"},
      {"Title", "Velquor"},
      {"Category", "ApplicationStatus"},
      {"Status", "Active"},
      {"IconName", ""},
  }};
  for (const auto& [name, expected] : strings) {
    GVariant* value = get(name);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(g_variant_get_string(value, nullptr), expected) << name;
    g_variant_unref(value);
  }

  // False tells the host that a primary click should call Activate and not open the menu.
  GVariant* is_menu = get("ItemIsMenu");
  ASSERT_NE(is_menu, nullptr);
  EXPECT_FALSE(g_variant_get_boolean(is_menu));
  g_variant_unref(is_menu);

  GVariant* menu = get("Menu");
  ASSERT_NE(menu, nullptr);
  // Reading the string works for plain strings and object paths alike, so the type needs a check
  // of its own.
  EXPECT_TRUE(g_variant_is_of_type(menu, G_VARIANT_TYPE_OBJECT_PATH));
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);

  GVariant* tooltip = get("ToolTip");
  ASSERT_NE(tooltip, nullptr);
  // The type is asserted first because g_variant_get treats a format that does not fit as a
  // programming error. The fields are an icon name, pixmaps, a title and a body.
  ASSERT_TRUE(g_variant_is_of_type(tooltip, G_VARIANT_TYPE("(sa(iiay)ss)")));
  const gchar* title = nullptr;
  const gchar* body = nullptr;
  // The texts are borrowed from tooltip, so it may be released only after the comparisons.
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &body);
  // The three escaped bytes are an em dash in UTF-8.
  EXPECT_STREQ(title, "Velquor \xE2\x80\x94 Markets Terminal");
  EXPECT_STREQ(body, "");
  g_variant_unref(tooltip);

  GVariant* pixmaps = get("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_TRUE(g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)")));
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  gsize size = 0;
  // The pointer belongs to bytes and is read until the end of the test, so bytes is released only
  // there.
  const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
  // 16 by 16 pixels of 4 bytes each make 1024.
  ASSERT_EQ(size, 1024u);
  // Each pixel is A, R, G, B: the first pixel of row 3 in column 2 is the
  // green mark, the corner is transparent, and its neighbour navy.
  const auto rgba = base::default_icon_rgba();
  // The source is stored as R, G, B, A, so alpha moves from the fourth place to the first and the
  // colours each shift by one.
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(argb[i * 4 + 0], rgba[i * 4 + 3]) << "alpha of pixel " << i;
    ASSERT_EQ(argb[i * 4 + 1], rgba[i * 4 + 0]) << "red of pixel " << i;
    ASSERT_EQ(argb[i * 4 + 2], rgba[i * 4 + 1]) << "green of pixel " << i;
    ASSERT_EQ(argb[i * 4 + 3], rgba[i * 4 + 2]) << "blue of pixel " << i;
  }
  // Row 3, column 2 is pixel 3 * 16 + 2 = 50, which starts at byte 200.
  const guint8* mark = argb + (3 * 16 + 2) * 4;
  EXPECT_EQ(mark[0], 0xff);
  EXPECT_EQ(mark[1], 0x00);
  EXPECT_EQ(mark[2], 0xff);
  EXPECT_EQ(mark[3], 0x5a);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
}

TEST_F(TrayItemTest, ActivateCallsOnActivateAndTheOtherMethodsDoNothing) {
  auto item = make_item();
  BusPeer host;
  struct Call {
    // A function builds the arguments when the call is made, so the table itself holds no GVariant
    // that a failed assertion would leave behind.
    const char* method;
    GVariant* (*parameters)();
  };
  const std::array<Call, 3> quiet{{
      {"ContextMenu", [] { return g_variant_new("(ii)", 5, 5); }},
      {"SecondaryActivate", [] { return g_variant_new("(ii)", 5, 5); }},
      {"Scroll", [] { return g_variant_new("(is)", 1, "vertical"); }},
  }};
  // These methods have no effect but must still answer, as a host would otherwise get an error for
  // an ordinary gesture.
  for (const Call& call : quiet) {
    auto reply = host.call(unique_name(), kItemPath, kItemInterface, call.method, call.parameters());
    ASSERT_TRUE(reply.has_value()) << call.method << ": " << (reply ? "" : reply.error());
    g_variant_unref(*reply);
  }
  // Checked before Activate is sent, so any count here could only come from the three quiet
  // methods.
  EXPECT_EQ(recorded_.activations, 0);
  EXPECT_TRUE(recorded_.choices.empty());

  auto reply = host.call(unique_name(), kItemPath, kItemInterface, "Activate",
                         g_variant_new("(ii)", 10, 20));
  ASSERT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
  g_variant_unref(*reply);
  ASSERT_TRUE(run_until([&] { return recorded_.activations == 1; }));
  EXPECT_TRUE(recorded_.choices.empty());
}

// A Wayland host hands over the click's activation token just before the
// click; it goes with that click only.
TEST_F(TrayItemTest, AProvidedActivationTokenGoesWithTheNextClickOnly) {
  auto item = make_item();
  BusPeer host;
  // A failed assertion leaves only this lambda, not the test.
  const auto call = [&](const char* method, GVariant* parameters) {
    auto reply = host.call(unique_name(), kItemPath, kItemInterface, method, parameters);
    ASSERT_TRUE(reply.has_value()) << method << ": " << (reply ? "" : reply.error());
    g_variant_unref(*reply);
  };
  call("ProvideXdgActivationToken", g_variant_new("(s)", "token-1"));
  call("Activate", g_variant_new("(ii)", 10, 20));
  // The second click follows without a new token and must report an empty one, not the first token
  // again.
  call("Activate", g_variant_new("(ii)", 10, 20));
  ASSERT_TRUE(run_until([&] { return recorded_.activations == 2; }));
  EXPECT_EQ(recorded_.tokens, (std::vector<std::string>{"token-1", ""}));

  // Empties the record so that the menu half of the test is compared alone.
  recorded_.tokens.clear();
  call("ProvideXdgActivationToken", g_variant_new("(s)", "token-2"));
  // The menu is read between the token and the click, so the token must survive that and wait for
  // the choice itself.
  GVariant* reply = layout(host);
  ASSERT_NE(reply, nullptr);
  // The first row is "Open Velquor", whose choice is recorded as "open".
  const gint32 open_row = children_of(reply).front().id;
  g_variant_unref(reply);
  auto event = host.call(unique_name(), "/MenuBar", kMenuInterface, "Event",
                         g_variant_new("(isvu)", open_row, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_TRUE(event.has_value()) << (event ? "" : event.error());
  g_variant_unref(*event);
  ASSERT_TRUE(run_until([&] { return !recorded_.choices.empty(); }));
  EXPECT_EQ(recorded_.choices, std::vector<std::string>{"open"});
  EXPECT_EQ(recorded_.tokens, std::vector<std::string>{"token-2"});
}

TEST_F(TrayItemTest, TheMenuHasTheFiveRowsInOrderWithExactLabels) {
  auto item = make_item();
  BusPeer host;
  GVariant* reply = layout(host);
  ASSERT_NE(reply, nullptr);
  const auto rows = children_of(reply);
  g_variant_unref(reply);

  struct Expected {
    const char* type;
    const char* label;
  };
  const std::array<Expected, 5> expected{{
      {"", "Open Velquor"},
      {"", "Market Scanners"},
      {"", "Live News"},
      {"separator", ""},
      {"", "Quit Velquor"},
  }};
  // A fatal check, because the loop indexes expected by the number of rows received.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].type, expected[i].type) << "row " << i;
    EXPECT_EQ(rows[i].label, expected[i].label) << "row " << i;
  }
}

TEST_F(TrayItemTest, ClickingAMenuItemReportsItsId) {
  auto item = make_item();
  BusPeer host;
  GVariant* reply = layout(host);
  ASSERT_NE(reply, nullptr);
  // Row ids are read from the exported menu and not assumed. The separator is filed under the
  // empty label and never looked up.
  std::map<std::string, gint32> by_label;
  for (const MenuRow& row : children_of(reply)) by_label[row.label] = row.id;
  g_variant_unref(reply);

  struct Choice {
    const char* label;
    const char* id;
  };
  // The order differs from the menu's, so reporting rows by the order of the clicks would fail.
  const std::array<Choice, 4> choices{{
      {"Quit Velquor", "quit"},
      {"Open Velquor", "open"},
      {"Live News", "news"},
      {"Market Scanners", "scanners"},
  }};
  for (const Choice& choice : choices) {
    // Without this the wait below would be satisfied at once by the previous choice.
    recorded_.choices.clear();
    ASSERT_TRUE(by_label.contains(choice.label)) << choice.label;
    auto event = host.call(unique_name(), "/MenuBar", kMenuInterface, "Event",
                           g_variant_new("(isvu)", by_label[choice.label], "clicked",
                                         g_variant_new_int32(0), 0u));
    ASSERT_TRUE(event.has_value()) << (event ? "" : event.error());
    g_variant_unref(*event);
    ASSERT_TRUE(run_until([&] { return !recorded_.choices.empty(); })) << choice.label;
    EXPECT_EQ(recorded_.choices, std::vector<std::string>{choice.id});
  }
  // Menu choices have their own callback and must not count as clicks on the icon.
  EXPECT_EQ(recorded_.activations, 0);
}

TEST_F(TrayItemTest, AnItemAlreadyExportedMakesCreateFail) {
  // Has to stay alive through the next call, since it is what occupies the path.
  auto first = make_item();
  auto second = TrayItem::create(bus_, spec(), {});
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().find("cannot export the tray item"), std::string::npos) << second.error();
}

TEST_F(TrayItemTest, ABrokenIconOrAPrivateConnectionMakesCreateFail) {
  TraySpec short_icon = spec();
  // Cuts the 1024 bytes that a 16 by 16 icon needs down to 1000, so size and pixels disagree while
  // the rest of the spec stays valid.
  short_icon.icon.rgba = short_icon.icon.rgba.first(1000);
  EXPECT_FALSE(TrayItem::create(bus_, short_icon, {}).has_value());

  BusPeer other;
  // The spec is valid here, so the connection alone is the reason for the refusal. A null
  // connection must also give an error and not a crash.
  EXPECT_FALSE(TrayItem::create(other.connection(), spec(), {}).has_value());
  EXPECT_FALSE(TrayItem::create(nullptr, spec(), {}).has_value());
}

TEST_F(TrayItemTest, DestroyingTheItemUnexportsIt) {
  auto item = make_item();
  BusPeer host;
  // Shows that the property can be read beforehand. Otherwise the failure after the reset would
  // prove nothing.
  auto before = host.property(unique_name(), kItemPath, kItemInterface, "Id");
  ASSERT_TRUE(before.has_value());
  g_variant_unref(*before);
  // Also waits until the menu is exported, so its absence later is due to the destruction and not
  // to an export still pending.
  GVariant* menu = layout(host);
  ASSERT_NE(menu, nullptr);
  g_variant_unref(menu);
  item.reset();
  // Asked once and without polling: the item and its menu must be gone as soon as the reset
  // returns.
  EXPECT_FALSE(host.property(unique_name(), kItemPath, kItemInterface, "Id").has_value());
  EXPECT_FALSE(host.call(unique_name(), "/MenuBar", kMenuInterface, "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)))
                   .has_value());
  // The path is free again.
  EXPECT_NE(make_item(), nullptr);
}

}  // namespace
}  // namespace velquor::platform::freedesktop
