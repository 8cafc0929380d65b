// Menus and tray icons of pages: the model, what the platform is asked to
// draw, and which page hears of a choice.

#include <gtest/gtest.h>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "bridge/kinds.hpp"
#include "bridge/page_desktop.hpp"
#include "desktop/menus.hpp"
#include "desktop/trays.hpp"
#include "fake/shell_fixture.hpp"
#include "ports/timers.hpp"

namespace velquor::desktop {
namespace {

using nlohmann::json;

// Refuses every image, so no test here gets an image handle from encoded bytes and any icon handle
// a test names is unknown.
class NoDecoder final : public ImageDecoder {
 public:
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t>, const ImageLimits&) override {
    return std::unexpected("none");
  }
};
class NoFiles final : public ImageFiles {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view, std::size_t) override {
    return std::unexpected("none");
  }
};

// Flattens only the top level of a menu: a submenu shows up as the text of its item, and its own
// rows are left out. Separators become "-" so that their position can be compared too.
std::vector<std::string> texts(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const MenuRow& row : rows) out.push_back(row.kind == MenuItemKind::Separator ? "-" : row.text);
  return out;
}

// Stands in for the desktop on both interfaces, so one object can be passed wherever a menu
// display or a tray display is wanted. The maps hold the latest state drawn, while the log keeps
// the order of popups and removals.
class RecordingDisplay final : public MenuDisplay, public TrayDisplay {
 public:
  // Answers whatever popup_result is set to and logs only a popup that was shown, with its number
  // of top-level rows. A refused popup therefore leaves no trace in the log.
  PopupResult popup(std::string_view label, const MenuSnapshot& menu) override {
    if (popup_result == PopupResult::Shown)
      log.push_back("popup " + std::string(label) + " " + std::to_string(menu.rows.size()));
    return popup_result;
  }
  PopupResult popup_result = PopupResult::Shown;
  // A null menu means that the bar comes off the window. Erasing the entry lets a test tell a
  // window without a bar from one whose bar has no rows.
  void show_bar(std::string_view label, const MenuSnapshot* menu) override {
    if (menu == nullptr) {
      log.push_back("no bar " + std::string(label));
      bars.erase(std::string(label));
    } else {
      bars[std::string(label)] = texts(menu->rows);
    }
  }
  // A refusal returns before anything is recorded, so the maps keep the last state the desktop
  // accepted. No menu and a menu without rows both become an empty list in tray_menus; the menu
  // handle in the stored icon tells them apart.
  bool show(const TrayIconState& icon, const MenuSnapshot* menu) override {
    if (!tray_taken) return false;
    trays[icon.rid] = icon;
    tray_menus[icon.rid] = menu ? texts(menu->rows) : std::vector<std::string>{};
    return true;
  }
  bool tray_taken = true;
  // Only the icon is erased. Its last menu texts stay in tray_menus, so a test for removal has to
  // look at trays.
  void remove(Handle rid) override {
    trays.erase(rid);
    log.push_back("remove tray " + std::to_string(rid));
  }
  std::vector<std::string> log;
  std::map<std::string, std::vector<std::string>> bars;
  std::map<Handle, TrayIconState> trays;
  std::map<Handle, std::vector<std::string>> tray_menus;
};

ItemSpec text_item(std::string text) { return ItemSpec{.text = std::move(text)}; }
ItemSpec submenu_item(std::string text, Handle submenu) {
  return ItemSpec{.kind = MenuItemKind::Submenu, .text = std::move(text), .submenu = submenu};
}

// Wires the menu and tray models to the recording display without a shell. Members are built in
// the order they are declared, and the later ones are given references to the earlier ones, so
// handles, images, display and sink have to stay above menus and trays.
struct Menus : ::testing::Test {
  HandleCounter handles;
  NoDecoder decoder;
  NoFiles files;
  PageImages images{handles, decoder, files};
  RecordingDisplay display;
  std::vector<std::tuple<PageId, std::string, json>> events;
  // Recorded as pages read them.
  PageEventSink sink = [this](PageId page, const PageEvent& event) {
    // The event is turned into its bridge name and JSON here, so the tests compare the names and
    // keys a page receives rather than the C++ event type.
    events.emplace_back(page, std::string(bridge::page_event_name(event)), bridge::page_event_payload(event));
  };
  // Menus and items share this one limit per page. It is small enough to reach in a short loop,
  // but a test that builds many objects on one page needs a PageMenus of its own.
  PageMenus menus{handles, images, display, sink, MenuLimits{.max_objects_per_page = 8}};
  PageTrays trays{handles, images, menus, display, sink, TrayLimits{.max_icons_per_page = 2}, "Velquor"};

  Menus() {
    // The trays are built on top of the menus, so the menus can report a change only through this
    // observer. Without it a tray icon would keep showing the rows its menu had when it was set.
    menus.set_change_observer([this](Handle menu) { trays.menu_changed(menu); });
  }

  // A refusal is recorded as a failure with its message, and the test goes on with a default
  // value, which is 0 for a handle. Later failures in the same test may only be consequences of
  // the first one.
  template <typename T>
  T ok(std::expected<T, bridge::Error> answer) {
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    return answer ? *answer : T{};
  }
  // The template cannot serve void, since there is no value to return. Overload resolution prefers
  // this plain function for answers that carry only success or an error.
  void ok(std::expected<void, bridge::Error> answer) {
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
  }
  // An unexpected success fails here and returns an empty text, so the caller's comparison with
  // the expected message fails as well and points at the line of the call.
  template <typename T>
  std::string error(std::expected<T, bridge::Error> answer) {
    EXPECT_FALSE(answer);
    return answer ? "" : answer.error().message;
  }
  Handle menu(PageId page, std::vector<ItemSpec> items = {}) { return ok(menus.create(page, std::move(items))); }
  Handle item(PageId page, ItemSpec spec) { return ok(menus.create_item(page, std::move(spec))); }
  Handle tray(PageId page, TrayOptions options) { return ok(trays.create(page, std::move(options))).rid; }
};

// Parsing ignores case, and printing uses one fixed form: "Shift+Ctrl+1" comes back as
// "Ctrl+Shift+1", and CmdOrCtrl as Ctrl. Modifiers may not repeat or follow the key, exactly one
// key is required, and F24 is accepted while F0 and F25 are refused.
TEST(Accelerators, ModifiersThenOneKey) {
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
    // A refused text is mapped to nullopt, so one comparison covers both the accepted and the
    // refused cases.
    EXPECT_EQ(parsed ? std::optional(accelerator_text(*parsed)) : std::nullopt, expected) << text;
  }
}

// Traces positions counted from 0. Starting from Buy and a separator, prepending Sell gives Sell,
// Buy, -, and inserting Alerts at 1 pushes Buy to 2 and the separator to 3.
TEST_F(Menus, ItemsKeepTheirPlaceAndMoveBetweenMenus) {
  const Handle first = menu("main", {text_item("Buy"), ItemSpec{.kind = MenuItemKind::Separator}});
  const Handle second = menu("main");
  const Handle sell = item("main", text_item("Sell"));
  const Handle alerts = item("main", {.kind = MenuItemKind::Check, .text = "Alerts", .checked = true});
  ok(menus.prepend("main", first, sell));
  ok(menus.insert("main", first, alerts, 1));
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Alerts", "Buy", "-"}));
  // An item sits in one menu: appending it elsewhere moves it.
  ok(menus.append("main", second, alerts));
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Buy", "-"}));
  EXPECT_EQ(texts(menus.snapshot("main", second)->rows), (std::vector<std::string>{"Alerts"}));
  // With Alerts gone the separator has moved up from 3 to 2, so this takes out the separator and
  // not Buy.
  ok(menus.remove_at("main", first, 2));
  EXPECT_EQ(texts(menus.snapshot("main", first)->rows), (std::vector<std::string>{"Sell", "Buy"}));
  EXPECT_EQ(error(menus.remove("main", first, alerts)), "the item is not in that menu");
  // Two rows are left, so position 2 is one past the last and is refused rather than clamped.
  EXPECT_EQ(error(menus.remove_at("main", first, 2)), "no item at that position");
  auto listed = ok(menus.items("main", second));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, MenuItemKind::Check);
  EXPECT_TRUE(listed[0].checked);
}

// After the first append outer holds inner. Hanging an item that opens outer into inner would
// close a loop of two menus, and hanging to_inner into inner a loop of one. Making the item is
// allowed in both cases; the loop is looked for when the item is put into a menu.
TEST_F(Menus, AMenuCannotHoldItselfThroughASubmenu) {
  const Handle outer = menu("main");
  const Handle inner = menu("main");
  const Handle to_inner = item("main", submenu_item("More", inner));
  ok(menus.append("main", outer, to_inner));
  const Handle to_outer = item("main", submenu_item("Back", outer));
  EXPECT_EQ(error(menus.append("main", inner, to_outer)), "menu.append: a menu cannot hold itself");
  EXPECT_EQ(error(menus.insert("main", inner, to_inner, 0)), "menu.insert: a menu cannot hold itself");
  // A menu can be opened by one item only. The item to_inner already claims inner, so the refusal
  // comes when a second item is created, before that item is put anywhere.
  EXPECT_EQ(error(menus.create_item("main", submenu_item("Again", inner))), "that menu is already a submenu");
  // A submenu is shown through its item, not on its own.
  EXPECT_EQ(error(menus.popup("main", "main", inner)), "a submenu is shown through its item");
  EXPECT_EQ(error(menus.show_as_bar("main", "main", inner)), "a submenu is shown through its item");
}

TEST_F(Menus, APopupThatCannotShowSaysWhyInsteadOfSucceeding) {
  const Handle shown = menu("main");
  // The display would answer Shown at this point, so the refusal comes from the model. The log
  // compared at the end has no entry for it, which shows that the display was not asked to draw an
  // empty menu.
  EXPECT_EQ(error(menus.popup("main", "main", shown)), "the menu has no items to show");
  ok(menus.append("main", shown, item("main", text_item("Buy"))));
  const std::pair<PopupResult, std::string> cases[] = {
      {PopupResult::WindowNotShown, "a menu pops up only over a shown window that has the focus"},
      {PopupResult::NotFocused, "a menu pops up only over a shown window that has the focus"},
      {PopupResult::NoUserGesture, "a menu pops up only right after the user clicked or typed in the window"},
  };
  // Each result the display can refuse with becomes an error with a reason. A window that is not
  // shown and one without the focus share the same message.
  for (const auto& [result, message] : cases) {
    display.popup_result = result;
    EXPECT_EQ(error(menus.popup("main", "main", shown)), message);
  }
  display.popup_result = PopupResult::Shown;
  ok(menus.popup("main", "main", shown));
  // One entry for the whole test: the refusals are missing, and the 1 is the number of rows in the
  // menu that was shown.
  EXPECT_EQ(display.log, (std::vector<std::string>{"popup main 1"}));
}

// Handles are issued in order, so a page can name the menu create is about
// to make as the submenu of one of its items.
TEST_F(Menus, ANewMenuCannotHoldItselfThroughItsPredictedHandle) {
  const Handle before = menu("main");
  // The guess holds because the counter hands out consecutive numbers and the new menu takes its
  // handle before its items take theirs. If that order changed, the item would name some other
  // handle and a different error would come back.
  const Handle next = before + 1;
  EXPECT_EQ(error(menus.create("main", {submenu_item("Loop", next)})), "menu.create: a menu cannot hold itself");
  // The refused menu must not stay reachable under the handle it had been given.
  EXPECT_FALSE(menus.snapshot("main", next));
  // Nothing of the refused menu hangs anywhere; the page goes on.
  const Handle after = menu("main", {text_item("Fine")});
  EXPECT_EQ(texts(menus.snapshot("main", after)->rows), (std::vector<std::string>{"Fine"}));
}

// A chain of submenus is bounded however it is built: by menus made around
// others, or by hanging a deep menu into another, or a menu into a deep one.
TEST_F(Menus, SubmenusNestOnlySoDeep) {
  // Needs a model of its own: the chain of four menus with three submenu items is already seven
  // objects, and the fixture's limit of eight would stop the test before the depth limit does. It
  // shares the fixture's handle counter, so handles stay distinct.
  PageMenus nested{handles, images, display, sink, MenuLimits{.max_objects_per_page = 64, .max_depth = 4}};
  const auto create = [&](std::optional<Handle> submenu) {
    std::vector<ItemSpec> items;
    if (submenu) items.push_back(submenu_item("More", *submenu));
    return nested.create("main", std::move(items));
  };
  std::vector<Handle> chain{ok(create(std::nullopt))};  // chain[i] holds i + 1 levels
  // Each new menu wraps the one before, so the chain grows outwards: chain.front() is the
  // innermost menu and chain.back() the outermost, with four levels once the loop ends.
  for (int level = 2; level <= 4; ++level) chain.push_back(ok(create(chain.back())));
  // This refusal must also give up its claim on chain.back(). Otherwise making the holder item
  // below would fail because that menu would already count as a submenu.
  EXPECT_EQ(error(create(chain.back())), "menu.create: menus nest at most 4 levels deep");
  auto deepest = nested.snapshot("main", chain.back());
  ASSERT_TRUE(deepest);
  // Three steps down from the outermost menu reach the rows of the innermost one, which is still
  // empty.
  EXPECT_EQ(deepest->rows.at(0).submenu.at(0).submenu.at(0).submenu.size(), 0u);

  const auto item = [&](ItemSpec spec) { return ok(nested.create_item("main", std::move(spec))); };
  // A four-level menu under another menu would make five.
  const Handle top = ok(create(std::nullopt));
  // An item that opens a four-level menu is allowed while it is loose. The depth is checked once
  // it is put into a menu, where it would add one level on top.
  const Handle holder = item(submenu_item("Deep", chain.back()));
  EXPECT_EQ(error(nested.append("main", top, holder)), "menu.append: menus nest at most 4 levels deep");
  // The innermost menu (level 4) takes plain items but no further submenu;
  // the one above it takes one.
  const Handle innermost = chain.front();
  // Plain items add no level, so even the innermost menu accepts them.
  ok(nested.append("main", innermost, item(text_item("Leaf"))));
  const Handle empty = ok(create(std::nullopt));
  const Handle to_empty = item(submenu_item("Empty", empty));
  EXPECT_EQ(error(nested.prepend("main", innermost, to_empty)), "menu.prepend: menus nest at most 4 levels deep");
  // Seen from the outermost menu, chain[1] is at level 3, so the empty menu lands at level 4 and
  // just fits. The same item was refused one level further in, and that refusal left it loose and
  // usable here.
  ok(nested.append("main", chain[1], to_empty));
  // Refusals change nothing: the holder is still loose, the top menu empty.
  EXPECT_TRUE(nested.snapshot("main", top)->rows.empty());
}

// Reading an item back gives what the model kept, not what the page sent: values that mean nothing
// for the kind of item are dropped silently instead of refused.
TEST_F(Menus, ItemsReadBackAsThePageMadeThem) {
  const Handle sub = menu("main");
  const Handle holder = menu("main", {
      ItemSpec{.kind = MenuItemKind::Check, .id = "watch", .text = "Watch", .enabled = false, .checked = true,
               .accelerator = parse_accelerator("ctrl+w")},
      ItemSpec{.kind = MenuItemKind::Separator, .text = "dropped"},
      ItemSpec{.text = "Plain", .checked = true},
      submenu_item("More", sub),
  });
  auto facts = ok(menus.items("main", holder));
  ASSERT_EQ(facts.size(), 4u);
  EXPECT_EQ(facts[0].id, "watch");
  EXPECT_FALSE(facts[0].enabled);
  EXPECT_TRUE(facts[0].checked);
  // Accelerators are compared in parsed form, so "ctrl+w" and "Ctrl+W" are equal.
  EXPECT_EQ(facts[0].accelerator, parse_accelerator("Ctrl+W"));
  EXPECT_EQ(facts[1].text, "") << "a separator has no text";
  EXPECT_FALSE(facts[2].checked) << "only a check item keeps a check mark";
  EXPECT_EQ(facts[2].submenu, std::nullopt);
  EXPECT_EQ(facts[3].submenu, sub);
  // Closing the submenu leaves its item, opening nothing.
  ASSERT_TRUE(menus.close("main", sub));
  // An item that is not a submenu item reads back nullopt, while a submenu item whose menu was
  // closed reads back 0. Code that only asks whether a value is present would take the second for
  // an open submenu.
  EXPECT_EQ(ok(menus.item("main", facts[3].item)).submenu, Handle{0});
}

// The handle in other is real but belongs to another page and names a menu. As an item and as a
// submenu it gets the same answer as a handle that does not exist, so the error does not tell the
// page that it is in use elsewhere.
TEST_F(Menus, ChangesToAnItemAreCheckedByTheModel) {
  const Handle plain = item("main", text_item("Buy"));
  const Handle other = menu("aux-1");
  EXPECT_EQ(error(menus.set_item_checked("main", plain, true)), "only a check item has a check mark");
  EXPECT_EQ(error(menus.set_item_icon("main", plain, 999)), "no image with handle 999");
  EXPECT_EQ(error(menus.create_item("main", ItemSpec{.text = "x", .icon = 999})), "no image with handle 999");
  EXPECT_EQ(error(menus.item("main", other)), "no menu item with handle " + std::to_string(other));
  EXPECT_EQ(error(menus.create_item("main", submenu_item("x", other))), "no menu with handle " + std::to_string(other));
  ok(menus.set_item_accelerator("main", plain, parse_accelerator("Alt+B")));
  EXPECT_EQ(ok(menus.item("main", plain)).accelerator, parse_accelerator("Alt+B"));
  // Passing nullopt clears the accelerator; it does not mean "leave unchanged".
  ok(menus.set_item_accelerator("main", plain, std::nullopt));
  EXPECT_EQ(ok(menus.item("main", plain)).accelerator, std::nullopt);
}

TEST_F(Menus, AChoiceReachesOnlyTheOwningPageAndFlipsACheck) {
  const Handle bar = menu("main");
  const Handle watch = item("main", {.kind = MenuItemKind::Check, .id = "watch", .text = "Watch"});
  const Handle off = item("main", {.text = "Off", .enabled = false});
  ok(menus.append("main", bar, watch));
  ok(menus.append("main", bar, off));
  // The page that owns the menu and the window that shows it differ on purpose, so the checks
  // below can tell whether events, redraws and removal follow the owner or the window.
  ok(menus.show_as_bar("main", "aux-1", bar));
  menus.activated(watch);
  // A choice of a disabled item is dropped without an event, which is why one event is expected
  // after two calls.
  menus.activated(off);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<0>(events[0]), "main");
  EXPECT_EQ(std::get<1>(events[0]), kMenuItemEvent);
  // The payload carries the state after the flip: Watch starts unchecked, so its first choice
  // reports true. The item read back below has to agree with it.
  EXPECT_EQ(std::get<2>(events[0]), (json{{"item", watch}, {"id", "watch"}, {"checked", true}}));
  EXPECT_TRUE(ok(menus.item("main", watch)).checked);
  // A change redraws the bar where the menu is shown.
  ok(menus.set_item_text("main", off, "Paused"));
  EXPECT_EQ(display.bars["aux-1"], (std::vector<std::string>{"Watch", "Paused"}));
  // Another page can neither read nor use the handles, nor take the bar off.
  EXPECT_EQ(error(menus.popup("aux-1", "main", bar)), "no menu with handle " + std::to_string(bar));
  EXPECT_EQ(error(menus.set_item_text("aux-1", off, "x")), "no menu item with handle " + std::to_string(off));
  // The call succeeds but changes nothing: the bar on this window was put there by main, and a
  // page can take off only its own.
  ok(menus.show_as_bar("aux-1", "aux-1", std::nullopt));
  EXPECT_TRUE(display.bars.contains("aux-1"));
  // The page goes: its bar comes off and its handles are gone.
  menus.release_page("main");
  EXPECT_FALSE(display.bars.contains("aux-1"));
  EXPECT_EQ(menus.count("main"), 0u);
  // A choice can still arrive for a menu whose page has gone. The handle is no longer known, so it
  // is ignored and the number of events stays at 1.
  menus.activated(watch);
  EXPECT_EQ(events.size(), 1u);
}

// Eight menus use up the whole allowance, so an item is refused as well as a ninth menu. The count
// is kept per page, and another page can still create.
TEST_F(Menus, APageIsBounded) {
  for (int i = 0; i < 8; ++i) menu("main");
  EXPECT_EQ(error(menus.create("main", {})), "menu.create: too many menus and items; close some first");
  EXPECT_EQ(error(menus.create_item("main", text_item("x"))), "menu.create_item: too many menus and items; close some first");
  menu("aux-1");
}

TEST_F(Menus, TrayIconsBelongToTheirPageAndFollowTheirMenu) {
  const Handle open = menu("main", {text_item("Open")});
  const Handle rid = tray("main", {.title = "Alerts", .menu = open, .id = "alerts"});
  EXPECT_EQ(display.trays[rid].id, "alerts");
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Open"}));
  // The menu changes: the icon's menu is drawn again.
  ok(menus.append("main", open, item("main", text_item("Quit"))));
  // Nothing was called on the trays here; the append reached the icon through the change observer
  // set by the fixture.
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Open", "Quit"}));

  EXPECT_EQ(trays.find("main", "alerts")->rid, rid);
  EXPECT_FALSE(trays.find("aux-1", "alerts"));
  EXPECT_EQ(error(trays.create("main", {.id = "alerts"})), "a tray icon with that id exists");
  EXPECT_EQ(error(trays.change("aux-1", rid, {.title = "x"})), "no tray icon with handle " + std::to_string(rid));
  // Another page's menu cannot be put on it.
  const Handle foreign = menu("aux-1");
  EXPECT_EQ(error(trays.change("main", rid, {.menu = foreign})), "no menu with handle " + std::to_string(foreign));

  // A change names only the fields it sets. The icon keeps its id, which the event payload below
  // still carries.
  ok(trays.change("main", rid, {.visible = false}));
  EXPECT_FALSE(display.trays[rid].visible);
  // A hidden icon still reports a choice, and only the page that made it is told.
  trays.activated(rid);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<2>(events[0]), (json{{"rid", rid}, {"id", "alerts"}}));

  // Releasing the page in the trays is enough to take its icons off the desktop; the menus are not
  // released in this test.
  trays.release_page("main");
  EXPECT_FALSE(display.trays.contains(rid));
}

// The desktop can refuse both when an icon is made and when it is changed. A refused creation must
// not count towards the page's limit, and a refused change must leave the existing icon usable, as
// the last call shows.
TEST_F(Menus, ATrayIconTheDesktopDidNotTakeIsAnErrorNotAHandle) {
  const Handle shown = tray("main", {.title = "shown"});
  display.tray_taken = false;
  EXPECT_EQ(error(trays.create("main", {.title = "lost"})), "the desktop did not take the tray icon");
  EXPECT_EQ(trays.count("main"), 1u) << "nothing kept of the icon that was refused";
  EXPECT_EQ(error(trays.change("main", shown, {.title = "t"})), "the desktop did not take the tray icon");
  display.tray_taken = true;
  ok(trays.change("main", shown, {.title = "t"}));
}

// Texts are compared with case ignored, outer spaces trimmed and runs of spaces taken as one, so "
// VELQUOR " and "Quit  velquor" both match. The whole text has to match: "Velquor alerts" is
// accepted. With both title and tooltip wrong, the title is reported.
TEST_F(Menus, APageTrayIconCannotPassForTheShells) {
  const std::pair<TrayOptions, std::string> cases[] = {
      {{.title = "Velquor"}, "a page's tray icon cannot take the shell's own title"},
      {{.title = "  VELQUOR "}, "a page's tray icon cannot take the shell's own title"},
      {{.tooltip = "Velquor \u2014 Markets  Terminal"}, "a page's tray icon cannot take the shell's own tooltip"},
      {{.title = "Velquor", .tooltip = "Velquor"}, "a page's tray icon cannot take the shell's own title"},
  };
  for (const auto& [options, message] : cases) EXPECT_EQ(error(trays.create("main", options)), message) << message;
  EXPECT_EQ(trays.count("main"), 0u);

  const Handle rid = tray("main", {.title = "Velquor alerts"});
  EXPECT_EQ(error(trays.change("main", rid, {.title = "velquor"})), "a page's tray icon cannot take the shell's own title");
  const Handle copied = menu("main", {text_item("Buy"), text_item("Quit  velquor")});
  EXPECT_EQ(error(trays.change("main", rid, {.menu = copied})),
            "a page's tray menu cannot show the shell's own menu texts");
  // A menu that takes up the shell's texts after it was set comes off the icon.
  const Handle buy = menu("main", {text_item("Buy")});
  ok(trays.change("main", rid, {.menu = buy}));
  EXPECT_EQ(display.tray_menus[rid], (std::vector<std::string>{"Buy"}));
  // The append itself succeeds, since the menu may hold any text. The change observer then has the
  // trays check the menu again, and they take it off the icon.
  ok(menus.append("main", buy, item("main", text_item("Open Velquor"))));
  EXPECT_EQ(display.tray_menus[rid], std::vector<std::string>{});
  // The empty list above would also fit a menu without rows; the handle 0 shows that the icon has
  // no menu at all.
  EXPECT_EQ(display.trays[rid].menu, 0);
}

// The limit here is two icons. The creation refused for its image takes no place, so the two icons
// made afterwards still fit and the next one is refused.
TEST_F(Menus, TrayIconsAreBoundedAndNamedByTheShellWhenThePageDoesNot) {
  EXPECT_EQ(error(trays.create("main", {.icon = 77})), "no image with handle 77");
  EXPECT_EQ(error(trays.change("main", 1, {.title = "x"})), "no tray icon with handle 1");
  const Handle rid = tray("main", {});
  // A page that gives no id gets one built from the icon's handle, which keeps the ids of several
  // unnamed icons apart.
  EXPECT_EQ(display.trays[rid].id, "velquor-page-" + std::to_string(rid));
  tray("main", {});
  EXPECT_EQ(error(trays.create("main", {})), "tray.create: too many tray icons; remove some first");
}

// Handles as the page's resources: what releasing each one undoes.
class RecordingIssuer final : public HandleIssuer {
 public:
  // Handles start at 1 because the counter is raised before use. That leaves 0 free to mean
  // "none", as it does for an icon without a menu.
  Handle issue(const PageId& page, std::string_view kind, std::function<void()> release) override {
    releases[++last] = {page, std::string(kind), std::move(release)};
    return last;
  }
  void retire(const PageId&, Handle handle) override { release(handle); }
  // The undo is moved out and its entry erased before it runs. An undo that retires the same
  // handle again then finds nothing and stops, instead of running twice or destroying the function
  // while it executes.
  void release(Handle handle) {
    auto it = releases.find(handle);
    if (it == releases.end()) return;
    auto undo = std::move(std::get<2>(it->second));
    releases.erase(it);
    undo();
  }
  Handle last = 0;
  // Holds the page, the kind of resource and the undo for each live handle. A handle missing here
  // has been released.
  std::map<Handle, std::tuple<PageId, std::string, std::function<void()>>> releases;
};

// Uses an issuer that keeps the undo functions, so that a test can release a handle from outside,
// without going through a call on the menus or trays.
TEST(PageResourcesOfMenusAndTrays, ReleasingAHandleUndoesItOnTheDesktop) {
  RecordingIssuer issuer;
  NoDecoder decoder;
  NoFiles files;
  PageImages images{issuer, decoder, files};
  RecordingDisplay display;
  // No event sink is given, so this test must not report a choice; it only follows handles and
  // what the display is told.
  PageMenus menus{issuer, images, display, nullptr};
  PageTrays trays{issuer, images, menus, display, nullptr};
  menus.set_change_observer([&](Handle menu) { trays.menu_changed(menu); });

  const Handle bar = menus.create("main", {ItemSpec{.text = "File"}}).value();
  ASSERT_TRUE(menus.show_as_bar("main", "main", bar));
  const Handle icon = trays.create("main", {.menu = bar}).value().rid;
  EXPECT_EQ(std::get<1>(issuer.releases.at(bar)), "menu");
  EXPECT_EQ(std::get<1>(issuer.releases.at(icon)), "tray icon");

  // Closing the menu takes the bar off the window and the menu off the icon.
  issuer.release(bar);
  // The same menu was both a window's bar and an icon's menu. One release has to clear both
  // places, the second by way of the change observer, while the icon itself stays.
  EXPECT_FALSE(display.bars.contains("main"));
  EXPECT_EQ(display.tray_menus[icon], std::vector<std::string>{});
  // Removing the icon by its operation forgets its handle as well.
  ASSERT_TRUE(trays.remove("main", icon));
  // Taking an icon off by its operation must also retire the handle. Otherwise the issuer would
  // keep an undo for an icon that no longer exists.
  EXPECT_FALSE(issuer.releases.contains(icon));
  EXPECT_EQ(display.log.back(), "remove tray " + std::to_string(icon));
  auto refused = trays.change("main", icon, {.title = "x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no tray icon with handle " + std::to_string(icon));
}

// The operations as a page calls them: arguments are read in the bridge, and
// every argument error names the operation the way the page called it.
class NoNotes final : public ports::PageNotifier {
 public:
  void show_page_note(const ports::PageNote&, Shown, Action, Closed) override {}
  void close_page_note(std::uint32_t) override {}
};
// Starts nothing: the callback is dropped and each start returns 0, so no test here can depend on
// time passing.
class NoTimers final : public ports::Timers {
 public:
  TimerId start(std::uint64_t, std::function<void()>) override { return 0; }
  void cancel(TimerId) override {}
};

// Runs the operations through a whole shell on fakes, so argument reading, the model and the JSON
// answers are tested together. The same RecordingDisplay serves as menu and tray display, which
// lets the tests check what was drawn after a call.
class MenuOperations : public ::testing::Test {
 protected:
  MenuOperations() {
    // The shell is given a reference to this fake system, so the scratch directory is set first,
    // before any of the shell's code can ask for it.
    system.dir = scratch.path();
    shell = std::make_unique<app::Shell>(
        *app::build_context(fake::kSite),
        app::Services{.windows = windows, .notifier = notifier, .exit = exit, .opener = opener,
                      .system = system, .page_desktop = &services});
    shell->run_startup_hook();
  }
  // Each call comes from the same caller on the site's dashboard address, so handles made by one
  // call can be used by the next.
  bridge::Answer call(std::string_view name, const json& args) {
    return shell->invoke({"main", "main", std::string(fake::kSite) + "/dashboard?desktop=1"}, name, args);
  }
  json ok(std::string_view name, const json& args) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error().message);
    return answer ? *answer : json();
  }
  // Gives 0 when the call failed or answered something other than an object, so indexing cannot
  // throw after a failure that is already recorded.
  Handle rid(std::string_view name, const json& args) {
    const json answer = ok(name, args);
    return answer.is_object() ? answer["rid"].get<Handle>() : 0;
  }
  // The ASSERT leaves only this helper. If a call succeeds unexpectedly, the remaining cases are
  // skipped, but the calling test goes on after it.
  void expect_errors(const std::vector<std::tuple<std::string_view, json, std::string>>& cases) {
    for (const auto& [name, args, message] : cases) {
      auto answer = call(name, args);
      ASSERT_FALSE(answer) << name << " " << args;
      EXPECT_EQ(answer.error().message, message) << name << " " << args;
    }
  }

  fake::ScratchDir scratch;
  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  NoDecoder decoder;
  NoFiles files;
  RecordingDisplay display;
  NoNotes notes;
  NoTimers timers;
  bridge::PageDesktopServices services{decoder, files, display, display, notes, timers};
  // Declared last so that it is destroyed first, while the fakes and services it refers to still
  // exist.
  std::unique_ptr<app::Shell> shell;
};

TEST_F(MenuOperations, ArgumentErrorsNameTheOperationAsCalled) {
  // Real handles of both kinds, so the cases below fail for the argument they are about and not
  // for an unknown handle. The menu's handle also serves as a wrong one where an item is expected.
  const Handle menu = rid("menu.create", json::object());
  const Handle plain = rid("menu.create_item", {{"text", "Buy"}});
  const std::string long_text(1025, 'x');
  // A required key that is null counts as missing, as the popup case shows. An error inside the
  // items list of menu.create is reported under menu.create, the operation the page called. Errors
  // from the model, such as the check mark on a plain item, come without the "invalid args"
  // prefix.
  expect_errors({
      {"menu.create_item", json::object(), "invalid args for command menu.create_item: missing required key text"},
      {"menu.create_item", {{"text", 3}}, "invalid args for command menu.create_item: expected a string for key text"},
      {"menu.create_item", {{"text", long_text}}, "invalid args for command menu.create_item: text too long for key text"},
      {"menu.create_item", {{"text", "x"}, {"kind", "radio"}},
       "invalid args for command menu.create_item: expected normal, check, separator or submenu for key kind"},
      {"menu.create_item", {{"text", "x"}, {"accelerator", "Ctrl+"}},
       "invalid args for command menu.create_item: expected an accelerator such as Ctrl+K for key accelerator"},
      {"menu.create_item", {{"text", "x"}, {"kind", "submenu"}},
       "invalid args for command menu.create_item: missing required key submenu"},
      {"menu.create_item", {{"text", "x"}, {"enabled", 1}},
       "invalid args for command menu.create_item: expected a boolean for key enabled"},
      {"menu.create", {{"items", "Buy"}}, "invalid args for command menu.create: expected an array for key items"},
      {"menu.create", {{"items", {{{"kind", "check"}}}}}, "invalid args for command menu.create: missing required key text"},
      {"menu.append", {{"rid", menu}}, "invalid args for command menu.append: missing required key item"},
      {"menu.insert", {{"rid", menu}, {"item", plain}}, "invalid args for command menu.insert: missing required key position"},
      {"menu.remove_at", {{"rid", menu}}, "invalid args for command menu.remove_at: missing required key position"},
      {"menu.popup", {{"rid", nullptr}}, "invalid args for command menu.popup: missing required key rid"},
      {"menu.set_item_enabled", {{"rid", plain}, {"enabled", "yes"}},
       "invalid args for command menu.set_item_enabled: expected a boolean for key enabled"},
      {"menu.set_item_checked", {{"rid", plain}}, "invalid args for command menu.set_item_checked: missing required key checked"},
      {"menu.set_item_checked", {{"rid", plain}, {"checked", true}}, "only a check item has a check mark"},
      {"menu.set_item_text", {{"rid", plain}, {"text", long_text}},
       "invalid args for command menu.set_item_text: text too long for key text"},
      {"menu.set_item_accelerator", {{"rid", plain}, {"accelerator", "K+Ctrl"}},
       "invalid args for command menu.set_item_accelerator: expected an accelerator such as Ctrl+K for key accelerator"},
      // An unknown item is named before anything wrong with the value.
      {"menu.set_item_text", {{"rid", menu}, {"text", 5}}, "no menu item with handle " + std::to_string(menu)},
      {"menu.item_text", {{"rid", menu}}, "no menu item with handle " + std::to_string(menu)},
      {"menu.set_item_icon", {{"rid", plain}, {"icon", 999}}, "no image with handle 999"},
  });
}

TEST_F(MenuOperations, AnswersAreThePagesJson) {
  const Handle sub = rid("menu.create", json::object());
  // nlohmann reads a brace list of pairs that start with a string as an object and other lists as
  // an array. The extra braces around the items make an array of two objects.
  const Handle menu = rid("menu.create", {{"items", {{{"text", "Open"}, {"id", "open"}, {"accelerator", "ctrl+o"}},
                                                     {{"kind", "submenu"}, {"text", "More"}, {"submenu", sub}}}}});
  const json items = ok("menu.items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 2u);
  const Handle open = items[0]["rid"];
  // The whole object is compared, so a normal item must not carry a submenu key, and a new key in
  // the answer has to be added here.
  EXPECT_EQ(items[0], (json{{"rid", open}, {"kind", "normal"}, {"id", "open"}, {"text", "Open"}, {"enabled", true},
                            {"checked", false}, {"accelerator", "Ctrl+O"}}));
  EXPECT_EQ(items[1]["kind"], "submenu");
  EXPECT_EQ(items[1]["submenu"], sub);
  // An item made without an id answers null for it; the key is still expected to read as null and
  // not as an empty text.
  EXPECT_EQ(items[1]["id"], nullptr);
  EXPECT_EQ(ok("menu.item_text", {{"rid", open}}), "Open");
  EXPECT_EQ(ok("menu.item_enabled", {{"rid", open}}), true);
  // Removing by position answers the handle of the item taken out, so the page can use it again
  // without having looked it up first.
  EXPECT_EQ(ok("menu.remove_at", {{"rid", menu}, {"position", 0}}), (json{{"rid", open}}));
  EXPECT_EQ(ok("menu.set_as_window_menu", {{"rid", menu}}), nullptr);
  EXPECT_EQ(display.bars["main"], std::vector<std::string>{"More"});
  // Null takes the bar off again. It was set through the window operation and is removed through
  // the app one, so both act on the bar of this window.
  EXPECT_EQ(ok("menu.set_as_app_menu", {{"rid", nullptr}}), nullptr);
  EXPECT_FALSE(display.bars.contains("main"));

  const json made = ok("tray.create", {{"id", "alerts"}, {"menu", menu}});
  EXPECT_EQ(made["id"], "alerts");
  EXPECT_EQ(ok("tray.find", {{"id", "alerts"}}), made);
  // Looking for an unknown id is not an error; the answer is null.
  EXPECT_EQ(ok("tray.find", {{"id", "other"}}), nullptr);
  EXPECT_EQ(ok("tray.set_menu", {{"rid", made["rid"]}, {"menu", nullptr}}), nullptr);
  // The page's null reaches the model as "no menu", stored as handle 0, and not as a missing
  // argument.
  EXPECT_EQ(display.trays[made["rid"]].menu, 0);
  EXPECT_EQ(ok("tray.set_visible", {{"rid", made["rid"]}, {"visible", false}}), nullptr);
  EXPECT_FALSE(display.trays[made["rid"]].visible);
  EXPECT_EQ(ok("tray.remove", {{"rid", made["rid"]}}), nullptr);
  EXPECT_FALSE(display.trays.contains(made["rid"]));
}

TEST_F(MenuOperations, TrayArgumentErrors) {
  // One message covers three different faults: the shell's own id, a character outside the allowed
  // set, and a length of 65, one more than the 64 allowed.
  const std::string bad_id =
      "expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key id";
  // The tray.set_title case has an unknown handle and also lacks its title. The handle is
  // reported, so it is looked up before the value is read.
  expect_errors({
      {"tray.create", {{"id", "velquor-tray"}}, "invalid args for command tray.create: " + bad_id},
      {"tray.create", {{"id", "a b"}}, "invalid args for command tray.create: " + bad_id},
      {"tray.create", {{"id", std::string(65, 'a')}}, "invalid args for command tray.create: " + bad_id},
      {"tray.create", {{"title", 5}}, "invalid args for command tray.create: expected a string for key title"},
      {"tray.create", {{"tooltip", std::string(257, 'x')}}, "invalid args for command tray.create: text too long for key tooltip"},
      {"tray.create", {{"visible", "no"}}, "invalid args for command tray.create: expected a boolean for key visible"},
      {"tray.create", {{"icon", 77}}, "no image with handle 77"},
      {"tray.find", json::object(), "invalid args for command tray.find: missing required key id"},
      {"tray.set_title", {{"rid", 1}}, "no tray icon with handle 1"},
      {"tray.remove", json::object(), "invalid args for command tray.remove: missing required key rid"},
  });
  // From here on the handle is real, so the errors below come from the value.
  const Handle icon = rid("tray.create", json::object());
  // Null is treated differently by key: for visible it is a wrong type, while tray.set_menu takes
  // null to clear the menu and refuses only a value such as "x".
  expect_errors({
      {"tray.set_tooltip", {{"rid", icon}}, "invalid args for command tray.set_tooltip: missing required key tooltip"},
      {"tray.set_visible", {{"rid", icon}, {"visible", nullptr}},
       "invalid args for command tray.set_visible: expected a boolean for key visible"},
      {"tray.set_menu", {{"rid", icon}, {"menu", "x"}}, "invalid args for command tray.set_menu: expected an integer for key menu"},
  });
}

}  // namespace
}  // namespace velquor::desktop
