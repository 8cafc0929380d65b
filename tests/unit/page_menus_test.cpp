// Menus and tray icons of pages: the model, what the platform is asked to
// draw, and which page hears of a choice.

#include <gtest/gtest.h>

#include "desktop/page_menus.hpp"
#include "desktop/page_trays.hpp"

namespace velquor::desktop {
namespace {

using nlohmann::json;

// Drives menus and tray icons through their call operations with JSON arguments, then checks the
// answers, what a recording display was asked to draw, and the events handed to a sink. In the
// fixture, menus and trays share one handle counter and one display. A changed menu is passed on
// to the trays through an observer, so an icon's menu is drawn again without any tray call. The
// last test replaces the counter with an issuer that keeps a release function for each handle and
// checks what running it undoes. Image decoding and file reading fail on purpose throughout, so no
// test needs a real picture.
class NoDecoder final : public ImageDecoder {
 public:
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t>, const ImageLimits&) override {
    return std::unexpected("none");
  }
};
// PageImages needs a file reader to be built. This one answers every read with an error, so the
// tests do not touch the disk.
class NoFiles final : public ImageFiles {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view, std::size_t) override {
    return std::unexpected("none");
  }
};

// Flattens rows to one string each, so a whole menu compares in a single check. A separator
// becomes "-" whatever its text, and submenus are not followed.
std::vector<std::string> texts(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const MenuRow& row : rows) out.push_back(row.kind == MenuItemKind::Separator ? "-" : row.text);
  return out;
}

// Plays both display roles at once. The maps hold the latest drawing for each window or icon,
// while log keeps the order of popups shown, bars taken off and icons removed.
class RecordingDisplay final : public MenuDisplay, public TrayDisplay {
 public:
  PopupResult popup(std::string_view label, const MenuSnapshot& menu) override {
    // Only a popup that is shown is logged, with the number of its top-level rows, so a refused
    // one leaves no trace here.
    if (popup_result == PopupResult::Shown)
      log.push_back("popup " + std::string(label) + " " + std::to_string(menu.rows.size()));
    return popup_result;
  }
  PopupResult popup_result = PopupResult::Shown;
  void show_bar(std::string_view label, const MenuSnapshot* menu) override {
    // A null menu means the bar comes off. Erasing the entry lets a test tell a window without a
    // bar from one whose bar has no rows.
    if (menu == nullptr) {
      log.push_back("no bar " + std::string(label));
      bars.erase(std::string(label));
    } else {
      bars[std::string(label)] = texts(menu->rows);
    }
  }
  bool show(const TrayIconState& icon, const MenuSnapshot* menu) override {
    // A refusal leaves both maps as they were, so the icon's earlier drawing, if it had one, stays
    // visible to the test.
    if (!tray_taken) return false;
    trays[icon.rid] = icon;
    // No menu and an empty menu are both stored as an empty list. A test that must tell them apart
    // looks at the menu field of the icon state as well.
    tray_menus[icon.rid] = menu ? texts(menu->rows) : std::vector<std::string>{};
    return true;
  }
  bool tray_taken = true;
  void remove(Handle rid) override {
    // Only the icon state goes. The last drawn menu stays in tray_menus, so a test for a removed
    // icon has to look in trays.
    trays.erase(rid);
    log.push_back("remove tray " + std::to_string(rid));
  }
  std::vector<std::string> log;
  std::map<std::string, std::vector<std::string>> bars;
  std::map<Handle, TrayIconState> trays;
  std::map<Handle, std::vector<std::string>> tray_menus;
};

// Members are built in the order they are declared and later ones are handed earlier ones, so
// display, images and sink must stand above menus, and menus above trays. The limits are small so
// that a few calls reach them.
struct Menus : ::testing::Test {
  HandleCounter handles;
  NoDecoder decoder;
  NoFiles files;
  PageImages images{handles, decoder, files};
  RecordingDisplay display;
  std::vector<std::tuple<PageId, std::string, json>> events;
  // The event name arrives as a view and the payload as a reference, so both are copied before the
  // call returns.
  PageEventSink sink = [this](PageId page, std::string_view event, const json& payload) {
    events.emplace_back(page, std::string(event), payload);
  };
  PageMenus menus{handles, images, display, sink, MenuLimits{.max_objects_per_page = 8}};
  PageTrays trays{handles, images, menus, display, sink, TrayLimits{.max_icons_per_page = 2}, "Velquor"};

  Menus() {
    // Menus are built before trays and cannot be given them, so the link is made once both exist.
    // Without it, an icon would keep showing the old rows after its menu changed.
    menus.set_change_observer([this](Handle menu) { trays.menu_changed(menu); });
  }

  // Gives the handle in the answer, or 0 when the call failed or answered with something other
  // than an object. A failure is recorded but does not stop the test, which goes on with 0. An
  // object without a rid would throw in get.
  Handle ok(bridge::Answer answer) {
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    return answer && answer->is_object() ? (*answer)["rid"].get<Handle>() : 0;
  }
  // Gives an empty string when the call unexpectedly succeeds, so the caller's comparison with a
  // message fails too and shows which case it was.
  std::string error(bridge::Answer answer) {
    EXPECT_FALSE(answer);
    return answer ? "" : answer.error().message;
  }
  // The new item is loose: it belongs to the page but hangs in no menu until a test appends,
  // prepends or inserts it.
  Handle item(PageId page, json spec) { return ok(menus.call("create_item", page, "main", spec)); }
};

TEST(Accelerators, ModifiersThenOneKey) {
  // Accepted texts come back in one spelling with the modifiers in a fixed order: "Shift+Ctrl+1"
  // becomes "Ctrl+Shift+1" and "esc" becomes "Escape". The refused ones lack a key, repeat a
  // modifier, name an unknown one, put the key first, or step outside F1 to F24, as F0 and F25 do.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Ctrl+K", "Ctrl+K"},           {"ctrl+shift+k", "Ctrl+Shift+K"}, {"CmdOrCtrl+N", "Ctrl+N"},
      {"Alt+F4", "Alt+F4"},           {"Super+Space", "Super+Space"},   {"Shift+Ctrl+1", "Ctrl+Shift+1"},
      {"F24", "F24"},                 {"Ctrl+esc", "Ctrl+Escape"},      {"K", "K"},
      {"", std::nullopt},             {"Ctrl+", std::nullopt},          {"Ctrl++", std::nullopt},
      {"Ctrl+Ctrl+K", std::nullopt},  {"Hyper+K", std::nullopt},        {"Ctrl+F25", std::nullopt},
      {"Ctrl+F0", std::nullopt},      {"Ctrl+KK", std::nullopt},        {"K+Ctrl", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parse_accelerator(text);
    // Turning a failed parse into nullopt lets one table hold both outcomes, and printing the
    // parsed value checks the parser and the printer together.
    EXPECT_EQ(parsed ? std::optional(accelerator_text(*parsed)) : std::nullopt, expected) << text;
  }
}

TEST_F(Menus, ItemsKeepTheirPlaceAndMoveBetweenMenus) {
  // In these JSON lists, a list made up of pairs that each start with a string becomes an object,
  // and other lists become arrays. So {{"text", "Buy"}} is one item, and the braces around both
  // items make the array. The separator shows that this kind needs no text.
  const Handle first = ok(menus.call("create", "main", "main", {{"items", {{{"text", "Buy"}}, {{"kind", "separator"}}}}}));
  const Handle second = ok(menus.call("create", "main", "main", json::object()));
  const Handle sell = item("main", {{"text", "Sell"}});
  const Handle alerts = item("main", {{"text", "Alerts"}, {"kind", "check"}, {"checked", true}});
  ASSERT_TRUE(menus.call("prepend", "main", "main", {{"rid", first}, {"item", sell}}));
  // Positions count from zero. After the prepend the menu reads Sell, Buy, separator, so position
  // 1 puts Alerts between Sell and Buy.
  ASSERT_TRUE(menus.call("insert", "main", "main", {{"rid", first}, {"item", alerts}, {"position", 1}}));
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Alerts", "Buy", "-"}));
  // An item sits in one menu: appending it elsewhere moves it.
  ASSERT_TRUE(menus.call("append", "main", "main", {{"rid", second}, {"item", alerts}}));
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Buy", "-"}));
  EXPECT_EQ(texts(menus.snapshot("main", second)->rows), (std::vector<std::string>{"Alerts"}));
  // With Alerts moved away the rows are Sell, Buy, separator, so position 2 is now the separator
  // and no longer Buy.
  auto removed = menus.call("remove_at", "main", "main", {{"rid", first}, {"position", 2}});
  ASSERT_TRUE(removed);
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Buy"}));
  // Alerts still exists but hangs in the second menu, and removing it through the first is an
  // error, not a silent success.
  EXPECT_EQ(error(menus.call("remove", "main", "main", {{"rid", first}, {"item", alerts}})), "the item is not in that menu");
  auto listed = menus.call("items", "main", "main", {{"rid", second}});
  ASSERT_TRUE(listed);
  // The kind and the check mark were set when the item was made, so finding them here shows that
  // the move kept the item's state.
  EXPECT_EQ((*listed)[0]["kind"], "check");
  EXPECT_EQ((*listed)[0]["checked"], true);
}

TEST_F(Menus, AMenuCannotHoldItselfThroughASubmenu) {
  const Handle outer = ok(menus.call("create", "main", "main", json::object()));
  const Handle inner = ok(menus.call("create", "main", "main", json::object()));
  const Handle to_inner = item("main", {{"text", "More"}, {"kind", "submenu"}, {"submenu", inner}});
  ASSERT_TRUE(menus.call("append", "main", "main", {{"rid", outer}, {"item", to_inner}}));
  // Making the item is allowed although it points back at the outer menu. The loop outer, inner,
  // outer would only close when the item is hung into inner, so that is where it is refused.
  const Handle to_outer = item("main", {{"text", "Back"}, {"kind", "submenu"}, {"submenu", outer}});
  EXPECT_EQ(error(menus.call("append", "main", "main", {{"rid", inner}, {"item", to_outer}})),
            "append: a menu cannot hold itself");
  // The shortest loop: this item opens inner itself, so inner cannot contain it.
  EXPECT_EQ(error(menus.call("append", "main", "main", {{"rid", inner}, {"item", to_inner}})),
            "append: a menu cannot hold itself");
  // A submenu is shown through its item, not on its own.
  EXPECT_EQ(error(menus.call("popup", "main", "main", {{"rid", inner}})), "a submenu is shown through its item");
}

TEST_F(Menus, APopupThatCannotShowSaysWhyInsteadOfSucceeding) {
  const Handle menu = ok(menus.call("create", "main", "main", json::object()));
  EXPECT_EQ(error(menus.call("popup", "main", "main", {{"rid", menu}})), "the menu has no items to show");
  ASSERT_TRUE(menus.call("append", "main", "main", {{"rid", menu}, {"item", item("main", {{"text", "Buy"}})}}));
  // The first two results share one message, because the page can do the same about both. A
  // missing user gesture has its own.
  const std::pair<PopupResult, std::string> cases[] = {
      {PopupResult::WindowNotShown, "a menu pops up only over a shown window that has the focus"},
      {PopupResult::NotFocused, "a menu pops up only over a shown window that has the focus"},
      {PopupResult::NoUserGesture, "a menu pops up only right after the user clicked or typed in the window"},
  };
  for (const auto& [result, message] : cases) {
    display.popup_result = result;
    EXPECT_EQ(error(menus.call("popup", "main", "main", {{"rid", menu}})), message);
  }
  display.popup_result = PopupResult::Shown;
  EXPECT_TRUE(menus.call("popup", "main", "main", {{"rid", menu}}));
  // A single entry proves that the empty menu was turned down before the display was asked, since
  // the display would have answered Shown and logged it.
  EXPECT_EQ(display.log, (std::vector<std::string>{"popup main 1"}));
}

// Handles are issued in order, so a page can name the menu menu.create is
// about to make as the submenu of one of its items.
TEST_F(Menus, ANewMenuCannotHoldItselfThroughItsPredictedHandle) {
  const Handle before = ok(menus.call("create", "main", "main", json::object()));
  // Nothing has taken a handle since the first menu, so the next one is before + 1. The test
  // depends on that guess hitting the new menu itself and not the item inside it.
  const Handle next = before + 1;
  EXPECT_EQ(error(menus.call("create", "main", "main",
                             {{"items", {{{"text", "Loop"}, {"kind", "submenu"}, {"submenu", next}}}}})),
            "create: a menu cannot hold itself");
  // A refused create must leave no menu under the handle it had already used.
  EXPECT_FALSE(menus.snapshot("main", next));
  // Nothing of the refused menu hangs anywhere; the page goes on.
  const Handle after = ok(menus.call("create", "main", "main", {{"items", {{{"text", "Fine"}}}}}));
  EXPECT_EQ(texts(menus.snapshot("main", after)->rows), (std::vector<std::string>{"Fine"}));
}

// A chain of submenus is bounded however it is built: by menus made around
// others, or by hanging a deep menu into another, or a menu into a deep one.
TEST_F(Menus, SubmenusNestOnlySoDeep) {
  // The fixture allows only 8 objects per page, which this test would exceed. A separate instance
  // with room for 64 makes sure that depth, not count, is what gets refused.
  PageMenus nested{handles, images, display, sink, MenuLimits{.max_objects_per_page = 64, .max_depth = 4}};
  // Makes an empty menu, or one whose single item opens the given submenu, so each call puts one
  // more level on top of what it is given.
  const auto create = [&](std::optional<Handle> submenu) {
    json spec = json::object();
    if (submenu) spec["items"] = {{{"text", "More"}, {"kind", "submenu"}, {"submenu", *submenu}}};
    return nested.call("menu.create", "main", "main", spec);
  };
  std::vector<Handle> chain{ok(create(std::nullopt))};  // chain[i] holds i + 1 levels
  // Ends with four menus of 1, 2, 3 and 4 levels. The last one reaches max_depth exactly and must
  // still be accepted.
  for (int level = 2; level <= 4; ++level) chain.push_back(ok(create(chain.back())));
  // Wrapping the four-level menu once more would make five levels.
  EXPECT_EQ(error(create(chain.back())), "menu.create: menus nest at most 4 levels deep");
  auto deepest = nested.snapshot("main", chain.back());
  ASSERT_TRUE(deepest);
  // The snapshot carries the nested rows with it: three steps down from the top rows lead to the
  // fourth level, which is the empty menu the chain began with.
  EXPECT_EQ(deepest->rows.at(0).submenu.at(0).submenu.at(0).submenu.size(), 0u);

  const auto item = [&](json spec) { return ok(nested.call("menu.create_item", "main", "main", spec)); };
  const auto append = [&](Handle menu, Handle entry) {
    return nested.call("menu.append", "main", "main", {{"rid", menu}, {"item", entry}});
  };
  // A four-level menu under another menu would make five.
  const Handle top = ok(create(std::nullopt));
  // An item may point at a menu of full depth while it is loose. Depth is checked when the item is
  // hung into a menu.
  const Handle holder = item({{"text", "Deep"}, {"kind", "submenu"}, {"submenu", chain.back()}});
  EXPECT_EQ(error(append(top, holder)), "menu.append: menus nest at most 4 levels deep");
  // The innermost menu (level 4) takes plain items but no further submenu;
  // the one above it takes one.
  const Handle innermost = chain.front();
  EXPECT_TRUE(append(innermost, item({{"text", "Leaf"}})));
  const Handle empty = ok(create(std::nullopt));
  const Handle to_empty = item({{"text", "Empty"}, {"kind", "submenu"}, {"submenu", empty}});
  // Seen from innermost alone this would be just two levels. It is refused because three menus
  // already stand above innermost, so the check has to look upward as well as down.
  EXPECT_EQ(error(append(innermost, to_empty)), "menu.append: menus nest at most 4 levels deep");
  // The same item is accepted one menu higher, where the empty menu becomes level 4. That also
  // shows that the refusal left the item usable.
  EXPECT_TRUE(append(chain[1], to_empty));
  // Refusals change nothing: the holder is still loose, the top menu empty.
  EXPECT_TRUE(nested.snapshot("main", top)->rows.empty());
}

TEST_F(Menus, ArgumentErrors) {
  const Handle menu = ok(menus.call("create", "main", "main", json::object()));
  const Handle plain = item("main", {{"text", "Buy"}});
  // Arguments of the wrong shape are reported with the command as it was called and the key at
  // fault. Well-formed ones that do not fit the object get their own message, such as a check mark
  // on a plain item or a menu's handle where an item's is needed.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"create_item", json::object(), "invalid args for command create_item: missing required key text"},
      {"create_item", {{"text", 3}}, "invalid args for command create_item: expected a string for key text"},
      {"create_item", {{"text", "x"}, {"kind", "radio"}},
       "invalid args for command create_item: expected normal, check, separator or submenu for key kind"},
      {"create_item", {{"text", "x"}, {"accelerator", "Ctrl+"}},
       "invalid args for command create_item: expected an accelerator such as Ctrl+K for key accelerator"},
      {"create_item", {{"text", "x"}, {"kind", "submenu"}}, "invalid args for command create_item: missing required key submenu"},
      {"create", {{"items", "Buy"}}, "invalid args for command create: expected an array for key items"},
      {"append", {{"rid", menu}}, "invalid args for command append: missing required key item"},
      {"insert", {{"rid", menu}, {"item", plain}}, "invalid args for command insert: missing required key position"},
      {"set_item_enabled", {{"rid", plain}, {"enabled", "yes"}},
       "invalid args for command set_item_enabled: expected a boolean for key enabled"},
      {"set_item_checked", {{"rid", plain}, {"checked", true}}, "only a check item has a check mark"},
      {"item_text", {{"rid", menu}}, "no menu item with handle " + std::to_string(menu)},
      {"set_item_icon", {{"rid", plain}, {"icon", 999}}, "no image with handle 999"},
  };
  for (const auto& [operation, args, message] : cases)
    EXPECT_EQ(error(menus.call(operation, "main", "main", args)), message) << operation << " " << args;
}

TEST_F(Menus, AChoiceReachesOnlyTheOwningPageAndFlipsACheck) {
  // The page is "main" but the window is "aux-1". Keeping the two apart shows that the bar follows
  // the window while handles and events follow the page.
  const Handle menu = ok(menus.call("create", "main", "aux-1", json::object()));
  const Handle watch = item("main", {{"text", "Watch"}, {"kind", "check"}, {"id", "watch"}});
  const Handle off = item("main", {{"text", "Off"}, {"enabled", false}});
  menus.call("append", "main", "aux-1", {{"rid", menu}, {"item", watch}});
  menus.call("append", "main", "aux-1", {{"rid", menu}, {"item", off}});
  ASSERT_TRUE(menus.call("set_as_window_menu", "main", "aux-1", {{"rid", menu}}));
  // The mark is flipped before the page is told, so the event already says checked is true for an
  // item that started unchecked.
  menus.activated(watch);
  // Choosing a disabled item is ignored, which is why only one event is expected below.
  menus.activated(off);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<0>(events[0]), "main");
  EXPECT_EQ(std::get<1>(events[0]), kMenuItemEvent);
  EXPECT_EQ(std::get<2>(events[0]), (json{{"item", watch}, {"id", "watch"}, {"checked", true}}));
  EXPECT_EQ(menus.call("item_checked", "main", "aux-1", {{"rid", watch}}).value(), true);
  // A change redraws the bar where the menu is shown.
  ASSERT_TRUE(menus.call("set_item_text", "main", "aux-1", {{"rid", off}, {"text", "Paused"}}));
  EXPECT_EQ(display.bars["aux-1"], (std::vector<std::string>{"Watch", "Paused"}));
  // Another page can neither read nor use the handles.
  EXPECT_EQ(error(menus.call("popup", "aux-1", "main", {{"rid", menu}})), "no menu with handle " + std::to_string(menu));
  EXPECT_EQ(error(menus.call("set_item_text", "aux-1", "main", {{"rid", off}, {"text", "x"}})),
            "no menu item with handle " + std::to_string(off));
  // The page goes: its bar comes off and its handles are gone.
  menus.release_page("main");
  EXPECT_FALSE(display.bars.contains("aux-1"));
  EXPECT_EQ(menus.count("main"), 0u);
  // A choice can still arrive after the page has gone. It must find no item and send nothing.
  menus.activated(watch);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Menus, APageIsBounded) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(menus.call("create", "main", "main", json::object()));
  // The prefix "menu." is part of this message even though the call said "create", whereas
  // argument errors repeat the name as it was passed.
  EXPECT_EQ(error(menus.call("create", "main", "main", json::object())), "menu.create: too many menus and items; close some first");
  // The bound counts per page, so a second page can still create a menu in the same window.
  EXPECT_TRUE(menus.call("create", "aux-1", "main", json::object()));
}

TEST_F(Menus, TrayIconsBelongToTheirPageAndFollowTheirMenu) {
  const Handle menu = ok(menus.call("create", "main", "main", {{"items", {{{"text", "Open"}}}}}));
  auto made = trays.call("create", "main", {{"id", "alerts"}, {"title", "Alerts"}, {"menu", menu}});
  const Handle rid = ok(made);
  EXPECT_EQ(display.trays[rid].id, "alerts");
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Open"}));
  // The menu changes: the icon's menu is drawn again.
  const Handle quit = item("main", {{"text", "Quit"}});
  // The append reaches the icon by way of the change observer, which calls menu_changed on the
  // trays, and they show the icon again with both rows.
  menus.call("append", "main", "main", {{"rid", menu}, {"item", quit}});
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Open", "Quit"}));

  EXPECT_EQ(trays.call("find", "main", {{"id", "alerts"}}).value()["rid"], rid);
  // Looking up an id that the page does not own answers null and is not an error, unlike using a
  // foreign handle on the next line.
  EXPECT_EQ(trays.call("find", "aux-1", {{"id", "alerts"}}).value(), nullptr);
  EXPECT_EQ(error(trays.call("set_title", "aux-1", {{"rid", rid}, {"title", "x"}})), "no tray icon with handle " + std::to_string(rid));
  // Another page's menu cannot be put on it.
  const Handle foreign = ok(menus.call("create", "aux-1", "main", json::object()));
  EXPECT_EQ(error(trays.call("set_menu", "main", {{"rid", rid}, {"menu", foreign}})), "no menu with handle " + std::to_string(foreign));

  // Hiding does not remove the icon: the display is shown the same icon again with visible set to
  // false.
  ASSERT_TRUE(trays.call("set_visible", "main", {{"rid", rid}, {"visible", false}}));
  EXPECT_FALSE(display.trays[rid].visible);
  // A hidden icon still reports an activation to its page.
  trays.activated(rid);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<2>(events[0]), (json{{"rid", rid}, {"id", "alerts"}}));

  trays.release_page("main");
  EXPECT_FALSE(display.trays.contains(rid));
}

TEST_F(Menus, ATrayIconTheDesktopDidNotTakeIsAnErrorNotAHandle) {
  const Handle shown = ok(trays.call("create", "main", {{"title", "shown"}}));
  display.tray_taken = false;
  EXPECT_EQ(error(trays.call("create", "main", {{"title", "lost"}})), "the desktop did not take the tray icon");
  EXPECT_EQ(trays.count("main"), 1u) << "nothing kept of the icon that was refused";
  // A change is refused in the same way as a new icon, so the page learns that the desktop does
  // not show the new title.
  EXPECT_EQ(error(trays.call("set_title", "main", {{"rid", shown}, {"title", "t"}})),
            "the desktop did not take the tray icon");
  display.tray_taken = true;
  // The refused change did not cost the page its icon: the same handle works again once the
  // desktop takes icons.
  EXPECT_TRUE(trays.call("set_title", "main", {{"rid", shown}, {"title", "t"}}));
}

TEST_F(Menus, APageTrayIconCannotPassForTheShells) {
  // Case and outer spaces do not get a title past the check, so "  VELQUOR " is refused like
  // "Velquor". When title and tooltip are both taken, the title is the one reported.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"create", {{"title", "Velquor"}}, "a page's tray icon cannot take the shell's own title"},
      {"create", {{"title", "  VELQUOR "}}, "a page's tray icon cannot take the shell's own title"},
      {"create", {{"tooltip", "Velquor \u2014 Markets  Terminal"}}, "a page's tray icon cannot take the shell's own tooltip"},
      {"create", {{"title", "Velquor"}, {"tooltip", "Velquor"}}, "a page's tray icon cannot take the shell's own title"},
  };
  for (const auto& [operation, args, message] : cases)
    EXPECT_EQ(error(trays.call(operation, "main", args)), message) << args;
  EXPECT_EQ(trays.count("main"), 0u);

  // Only the whole title counts. The name as part of a longer title is allowed.
  const Handle rid = ok(trays.call("create", "main", {{"title", "Velquor alerts"}}));
  EXPECT_EQ(error(trays.call("set_title", "main", {{"rid", rid}, {"title", "velquor"}})),
            "a page's tray icon cannot take the shell's own title");
  // One matching row is enough to refuse the menu, here the second, in spite of its lower case and
  // doubled space.
  const Handle copied = ok(menus.call("create", "main", "main", {{"items", {{{"text", "Buy"}}, {{"text", "Quit  velquor"}}}}}));
  EXPECT_EQ(error(trays.call("set_menu", "main", {{"rid", rid}, {"menu", copied}})),
            "a page's tray menu cannot show the shell's own menu texts");
  // A menu that takes up the shell's texts after it was set comes off the icon.
  const Handle menu = ok(menus.call("create", "main", "main", {{"items", {{{"text", "Buy"}}}}}));
  ASSERT_TRUE(trays.call("set_menu", "main", {{"rid", rid}, {"menu", menu}}));
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Buy"}));
  // The append itself succeeds, since the menu is the page's own. The check runs again when the
  // trays hear of the change.
  ASSERT_TRUE(menus.call("append", "main", "main", {{"rid", menu}, {"item", item("main", {{"text", "Open Velquor"}})}}));
  EXPECT_EQ(display.tray_menus[rid], std::vector<std::string>{});
  // Zero is the handle of an icon with no menu, which shows that the menu was taken off and not
  // just drawn empty.
  EXPECT_EQ(display.trays[rid].menu, 0);
}

TEST_F(Menus, TrayArgumentsAndLimits) {
  // In the last case both the handle and the title are wrong, and the unknown handle is the one
  // reported.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"create", {{"id", "velquor-tray"}}, "invalid args for command create: expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key id"},
      {"create", {{"id", "a b"}}, "invalid args for command create: expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key id"},
      {"create", {{"title", 5}}, "invalid args for command create: expected a string for key title"},
      {"create", {{"visible", "no"}}, "invalid args for command create: expected a boolean for key visible"},
      {"create", {{"icon", 77}}, "no image with handle 77"},
      {"find", json::object(), "invalid args for command find: missing required key id"},
      {"set_title", {{"rid", 1}}, "no tray icon with handle 1"},
  };
  for (const auto& [operation, args, message] : cases)
    EXPECT_EQ(error(trays.call(operation, "main", args)), message) << operation << " " << args;
  const Handle rid = ok(trays.call("create", "main", json::object()));
  EXPECT_EQ(error(trays.call("set_tooltip", "main", {{"rid", rid}})), "invalid args for command set_tooltip: missing required key tooltip");
  // An explicit null does not count as leaving the key out. It is refused like any other value
  // that is not a boolean.
  EXPECT_EQ(error(trays.call("set_visible", "main", {{"rid", rid}, {"visible", nullptr}})),
            "invalid args for command set_visible: expected a boolean for key visible");
  // Without an id from the page, the icon gets one built from its handle, so handle 5 would give
  // "velquor-page-5".
  EXPECT_EQ(display.trays[rid].id, "velquor-page-" + std::to_string(rid));
  // This second icon reaches the limit of 2. The refused creates above did not count towards it.
  ok(trays.call("create", "main", json::object()));
  EXPECT_EQ(error(trays.call("create", "main", json::object())), "tray.create: too many tray icons; remove some first");
}

// Handles as the page's resources: what releasing each one undoes.
class RecordingIssuer final : public HandleIssuer {
 public:
  Handle issue(const PageId& page, std::string_view kind, std::function<void()> release) override {
    // Handles start at 1, so 0 is free to mean that there is none.
    releases[++last] = {page, std::string(kind), std::move(release)};
    return last;
  }
  // Retiring runs the release function too, so an object removed by its own operation is undone in
  // the same way as one whose handle is released from outside.
  void retire(const PageId&, Handle handle) override { release(handle); }
  void release(Handle handle) {
    auto it = releases.find(handle);
    if (it == releases.end()) return;
    // The function is moved out and its entry erased before it runs. If it comes back here for the
    // same handle it finds nothing and returns, so the undo cannot run twice.
    auto undo = std::move(std::get<2>(it->second));
    releases.erase(it);
    undo();
  }
  Handle last = 0;
  std::map<Handle, std::tuple<PageId, std::string, std::function<void()>>> releases;
};

TEST(PageResourcesOfMenusAndTrays, ReleasingAHandleUndoesItOnTheDesktop) {
  RecordingIssuer issuer;
  NoDecoder decoder;
  NoFiles files;
  PageImages images{issuer, decoder, files};
  RecordingDisplay display;
  // No sink is given, because nothing is activated in this test.
  PageMenus menus{issuer, images, display, nullptr};
  PageTrays trays{issuer, images, menus, display, nullptr};
  menus.set_change_observer([&](Handle menu) { trays.menu_changed(menu); });

  const Handle bar = menus.call("menu.create", "main", "main", {{"items", {{{"text", "File"}}}}}).value()["rid"];
  ASSERT_TRUE(menus.call("menu.set_as_window_menu", "main", "main", {{"rid", bar}}));
  const Handle icon = trays.call("tray.create", "main", {{"menu", bar}}).value()["rid"];
  EXPECT_EQ(std::get<1>(issuer.releases.at(bar)), "menu");
  EXPECT_EQ(std::get<1>(issuer.releases.at(icon)), "tray icon");

  // Closing the menu takes the bar off the window and the menu off the icon.
  issuer.release(bar);
  EXPECT_FALSE(display.bars.contains("main"));
  EXPECT_EQ(display.tray_menus[icon], std::vector<std::string>{});
  // Removing the icon by its operation forgets its handle as well.
  ASSERT_TRUE(trays.call("tray.remove", "main", {{"rid", icon}}));
  // The remove operation has to retire the handle, or the issuer would keep a release function for
  // an icon that is gone.
  EXPECT_FALSE(issuer.releases.contains(icon));
  EXPECT_EQ(display.log.back(), "remove tray " + std::to_string(icon));
  // Errors name the operation as the page called it.
  auto refused = trays.call("tray.set_title", "main", {{"rid", icon}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no tray icon with handle " + std::to_string(icon));
  EXPECT_EQ(menus.call("menu.create_item", "main", "main", json::object()).error().message,
            "invalid args for command menu.create_item: missing required key text");
}

}  // namespace
}  // namespace velquor::desktop
