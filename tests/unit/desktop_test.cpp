/*
 * Sends the shell the events and page commands it handles (start-up, tray, close requests,
 * shortcuts, toasts) and checks what the fakes recorded. The fake window host logs operations as
 * strings such as "main: show", and comparing whole lists pins both their content and their order.
 * Recordings pile up until windows.clear(), so table tests clear before each case, while other
 * tests rely on one check at the end covering all the calls before it. Notices, toasts, log lines
 * and exit codes are checked in the same way through the fixture's other members.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fake/shell_fixture.hpp"

namespace velquor {
namespace {

using Ops = std::vector<std::string>;
using fake::ShellTest;
// Order matters here: vectors are compared element by element, so focusing before showing would
// fail each test that expects this sequence.
const Ops kShowMain{"main: show", "main: unminimize", "main: focus"};

// Takes the first list by value, so appending leaves the shared kShowMain constant as it was.
Ops plus(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ShellTest, StartupHookWritesTheBannerFirst) {
  shell->run_startup_hook();
  EXPECT_EQ(log(), (Ops{"=== Velquor shell booted (v0.3.3, pooled windows) ==="}));
  EXPECT_TRUE(windows.all_ops().empty()) << "the hook shows, hides and focuses nothing";
}

TEST_F(ShellTest, ShowMainBringsAHiddenMinimisedMainBack) {
  // The two flags are visible and minimized, so main starts both hidden and minimised and each of
  // the first two operations has something to undo.
  windows.set_state("main", false, true);
  shell->on_tray_icon({ports::TrayEventKind::Click, ports::MouseButton::Left,
                       ports::ButtonState::Released});
  EXPECT_EQ(windows.all_ops(), kShowMain);
  EXPECT_TRUE(windows.visible("main"));
  EXPECT_FALSE(windows.minimized("main"));
}

TEST_F(ShellTest, OnlyALeftReleaseOnTheTrayIconActs) {
  using namespace ports;
  // The event that acts is a click, left button, released. Each row differs from it in exactly one
  // field, so a handler that skipped the check of that field would be caught.
  const TrayIconEvent ignored[] = {
      {TrayEventKind::Click, MouseButton::Left, ButtonState::Pressed},
      {TrayEventKind::Click, MouseButton::Right, ButtonState::Released},
      {TrayEventKind::Click, MouseButton::Middle, ButtonState::Released},
      {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Released},
      {TrayEventKind::Enter, MouseButton::Left, ButtonState::Released},
      {TrayEventKind::Move, MouseButton::Left, ButtonState::Released},
      {TrayEventKind::Leave, MouseButton::Left, ButtonState::Released},
  };
  // Nothing is cleared between events, so the single check after the loop covers all seven.
  for (const auto& e : ignored) shell->on_tray_icon(e);
  EXPECT_TRUE(windows.all_ops().empty());
}

TEST_F(ShellTest, TrayMenuItems) {
  const std::string site(fake::kSite);
  // Ids are matched exactly: "Open" fails on case, and "scanner" is the page's route rather than
  // the menu id "scanners". Quitting records exit code 0 and touches no window.
  const struct {
    std::string_view id;
    Ops ops;
    std::vector<int> exits;
  } cases[] = {
      {"open", kShowMain, {}},
      {"scanners", plus(kShowMain, {"main: eval:try{go('scanner')}catch(e){location.href='" + site + "/scanner'}"}), {}},
      {"news", plus(kShowMain, {"main: eval:try{go('news')}catch(e){location.href='" + site + "/news'}"}), {}},
      {"quit", {}, {0}},
      {"Open", {}, {}},
      {"scanner", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    windows.clear();
    // Exit codes pile up as operations do; without this, the 0 recorded by "quit" would show up in
    // the rows after it.
    exit.codes.clear();
    shell->on_tray_menu(c.id);
    EXPECT_EQ(windows.all_ops(), c.ops) << c.id;
    EXPECT_EQ(exit.codes, c.exits) << c.id;
  }
}

TEST_F(ShellTest, TrayMenuWithoutMainRunsNoScript) {
  // With main gone, not even the show, unminimize and focus steps may be recorded, although
  // "scanners" normally begins with them.
  windows.remove_window("main");
  shell->on_tray_menu("scanners");
  EXPECT_TRUE(windows.all_ops().empty());
}

TEST(TrayMenu, ItemsInOrder) {
  using ports::MenuItemKind;
  const ports::MenuSnapshot menu = desktop::tray_menu();
  // An assertion rather than an expectation, because the loop below indexes five rows and would
  // read past the end of a shorter menu.
  ASSERT_EQ(menu.rows.size(), 5u);
  // Pairs the name the shell acts on with the visible label. The separator at index 3 has neither,
  // and value_or("") turns its missing name into the empty string listed here.
  const std::pair<std::string_view, std::string_view> items[] = {
      {"open", "Open Velquor"}, {"scanners", "Market Scanners"}, {"news", "Live News"}, {"", ""}, {"quit", "Quit Velquor"}};
  for (std::size_t i = 0; i < 5; ++i) {
    const ports::MenuRow& row = menu.rows[i];
    EXPECT_EQ(row.kind, i == 3 ? MenuItemKind::Separator : MenuItemKind::Normal);
    EXPECT_EQ(row.text, items[i].second);
    EXPECT_TRUE(row.enabled);
    EXPECT_FALSE(row.checked || row.accelerator || row.icon || !row.submenu.empty());
    // The chosen row's item reads back as the name the shell's actions know.
    EXPECT_EQ(desktop::tray_item_name(row.item).value_or(""), items[i].first) << i;
  }
  // Numbers that belong to no row give no name, so a stray menu event cannot be taken for an
  // action.
  EXPECT_FALSE(desktop::tray_item_name(0));
  EXPECT_FALSE(desktop::tray_item_name(99));
  EXPECT_EQ(desktop::kTrayId, "velquor-tray");
  // The dash is spelled as its three UTF-8 bytes. The space after \x94 also ends the escape, which
  // would otherwise take in any hex digits that followed.
  EXPECT_EQ(desktop::kTrayTooltip, "Velquor \xE2\x80\x94 Markets Terminal");
}

TEST_F(ShellTest, ClosingMainHidesItAndNotifiesOncePerRun) {
  EXPECT_EQ(shell->on_close_requested("main"), desktop::CloseDecision::Prevent);
  // The second close hides the window again but adds no second notice: hiding happens on each
  // request, the notice once per run.
  EXPECT_EQ(shell->on_close_requested("main"), desktop::CloseDecision::Prevent);
  EXPECT_EQ(windows.all_ops(), (Ops{"main: hide", "main: hide"}));
  const auto notes = notifier.plain();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Velquor is still running");
  EXPECT_EQ(notes[0].body,
            "It stays in the system tray so price alerts can reach you. Left-click the tray icon or "
            "reopen from the Start menu to bring it back.");
}

// The one notice is used up by the attempt, not by its success.
TEST_F(ShellTest, AFailedCloseNoticeIsNotRetried) {
  notifier.accept_plain = false;
  shell->on_close_requested("main");
  // Accepting again is what gives the test its force: a retry on the second close would now be
  // recorded, so the empty list shows that none was made.
  notifier.accept_plain = true;
  shell->on_close_requested("main");
  EXPECT_TRUE(notifier.plain().empty());
}

TEST_F(ShellTest, CloseNoticeIsShownOnceEvenFromManyThreads) {
  std::vector<std::thread> threads;
  // All sixteen threads race for the one notice. Testing a flag and setting it in two separate
  // steps could let two of them through, so the shell has to claim it in one atomic step.
  for (int i = 0; i < 16; ++i) threads.emplace_back([this] { shell->on_close_requested("main"); });
  // Joining first makes the read of the notifier below free of races and keeps the fixture alive
  // for as long as the threads use it.
  for (auto& t : threads) t.join();
  EXPECT_EQ(notifier.plain().size(), 1u);
}

TEST_F(ShellTest, ClosingAPooledWindowFreesItsSlotWithoutANotice) {
  shell->run_startup_hook();
  auto caller = site_caller();
  ASSERT_TRUE(shell->invoke(caller, "open_chart", {{"sym", "AAPL"}}));
  ASSERT_TRUE(shell->invoke(caller, "open_chart", {{"sym", "MSFT"}}));
  // Drops the operations recorded while the two charts were opened, leaving only those of the
  // close.
  windows.clear();
  EXPECT_EQ(shell->on_close_requested("aux-1"), desktop::CloseDecision::Prevent);
  EXPECT_EQ(windows.all_ops(), (Ops{"aux-1: hide"}));
  // AAPL was opened first and held aux-1, so closing that window leaves MSFT as the only chart
  // listed.
  EXPECT_EQ(*shell->invoke(caller, "list_charts", nlohmann::json::object()), nlohmann::json({"MSFT"}));
  // Other labels, such as one that only looks pooled, just hide.
  shell->on_close_requested("aux");
  // Differs from "main" only in case; a comparison that ignored case would show the close notice
  // here.
  shell->on_close_requested("Main");
  EXPECT_TRUE(notifier.plain().empty());
}

TEST_F(ShellTest, ShortcutsActOnPressOnly) {
  using namespace desktop;
  using namespace ports;
  const std::string focus =
      "main: eval:try{var i=document.getElementById('sym');i.removeAttribute('readonly');i.focus();"
      "i.select();window.scrollTo(0,0);}catch(e){}";
  // The first shortcut raises main and then focuses the symbol box; the next four pass indexes 0
  // to 3 to wsOpenIdx without raising anything. The last three chords are built by hand and must
  // do nothing even when pressed.
  const struct {
    Shortcut shortcut;
    KeyState state;
    Ops ops;
  } cases[] = {
      {kShortcuts[0], KeyState::Pressed, plus(kShowMain, {focus})},
      {kShortcuts[0], KeyState::Released, {}},
      {kShortcuts[1], KeyState::Pressed, {"main: eval:try{wsOpenIdx(0)}catch(e){}"}},
      {kShortcuts[2], KeyState::Pressed, {"main: eval:try{wsOpenIdx(1)}catch(e){}"}},
      {kShortcuts[3], KeyState::Pressed, {"main: eval:try{wsOpenIdx(2)}catch(e){}"}},
      {kShortcuts[4], KeyState::Pressed, {"main: eval:try{wsOpenIdx(3)}catch(e){}"}},
      {kShortcuts[4], KeyState::Released, {}},
      {{Modifier::Control | Modifier::Shift, "KeyK"}, KeyState::Pressed, {}},
      {{only(Modifier::Control), "Digit1"}, KeyState::Pressed, {}},
      {{Modifier::Control | Modifier::Alt, "Numpad1"}, KeyState::Pressed, {}},
  };
  for (const auto& c : cases) {
    windows.clear();
    shell->on_shortcut(c.shortcut, c.state);
    EXPECT_EQ(windows.all_ops(), c.ops) << c.shortcut.code;
  }
}

// A workspace shortcut only runs a script in main, so it must not bring the window forward as the
// first shortcut does.
TEST_F(ShellTest, WorkspaceShortcutLeavesAHiddenMainHidden) {
  windows.set_state("main", false, true);
  shell->on_shortcut(desktop::kShortcuts[2], ports::KeyState::Pressed);
  EXPECT_FALSE(windows.visible("main"));
  EXPECT_TRUE(windows.minimized("main"));
}

TEST_F(ShellTest, ShortcutsWithoutMainDoNothing) {
  windows.remove_window("main");
  // Includes the first shortcut, which would otherwise begin by showing main.
  for (const auto& s : desktop::kShortcuts) shell->on_shortcut(s, ports::KeyState::Pressed);
  EXPECT_TRUE(windows.all_ops().empty());
}

TEST_F(ShellTest, AlertIsAToastWhoseClickNavigatesWithItsOwnUrl) {
  auto caller = site_caller();
  ASSERT_EQ(*shell->invoke(caller, "mx_toast", {{"title", "AAPL"}, {"body", "crossed 200"}, {"url", "/scanner"}}),
            nullptr);
  ASSERT_TRUE(shell->invoke(caller, "mx_toast", {{"title", "NEWS"}, {"body", "b"}, {"url", "/news/o'neil"}}));
  // An empty address is accepted; its click only raises main, as the last check of this test
  // shows.
  ASSERT_TRUE(shell->invoke(caller, "mx_toast", {{"title", "T"}, {"body", "b"}, {"url", ""}}));

  const auto toasts = notifier.toasts();
  // The order of the toasts is the order of the calls, which is why click(0) to click(2) below
  // stand for the AAPL, NEWS and T alerts.
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0].sender_id, "ai.velquor.desktop");
  EXPECT_EQ(toasts[0].title, "AAPL");
  EXPECT_EQ(toasts[0].body, "crossed 200");
  EXPECT_EQ(toasts[0].duration, ports::ToastDuration::Long);
  EXPECT_TRUE(windows.all_ops().empty()) << "nothing happens before a click";
  EXPECT_TRUE(log().empty());

  const std::string site(fake::kSite);
  // Clicks may come late, in any order, from another thread.
  std::thread([this] { notifier.click(1); }).join();
  // The quote in /news/o'neil is dropped, giving /news/oneil, because it would end the script's
  // string literal early. The fallback address carries ?desktop=1, while mxNav gets the bare path.
  EXPECT_EQ(windows.all_ops(),
            plus(kShowMain, {"main: eval:try{mxNav('/news/oneil')}catch(e){location.href='" + site +
                             "/news/oneil?desktop=1'}"}));
  windows.clear();
  // Clicking the first toast after the second still leads to /scanner, so the address belongs to
  // the toast and not to a shared "latest alert" value.
  notifier.click(0);
  EXPECT_EQ(windows.all_ops(),
            plus(kShowMain, {"main: eval:try{mxNav('/scanner')}catch(e){location.href='" + site +
                             "/scanner?desktop=1'}"}));
  windows.clear();
  notifier.click(2);
  EXPECT_EQ(windows.all_ops(), kShowMain);
}

TEST_F(ShellTest, RefusedToastFallsBackToAPlainNotificationAndOneLogLine) {
  notifier.accept_toasts = false;
  auto caller = site_caller();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(*shell->invoke(caller, "mx_toast", {{"title", "t"}, {"body", "b"}, {"url", "/x"}}), nullptr);
  // Unlike the close notice, a refused toast is reported and replaced each time: two calls give
  // two log lines and two plain notifications.
  EXPECT_EQ(log(), (Ops{"mx_toast: winrt failed, plugin fallback", "mx_toast: winrt failed, plugin fallback"}));
  const auto notes = notifier.plain();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].title, "t");
  EXPECT_EQ(notes[0].body, "b");

  notifier.accept_plain = false;  // both ways fail: still null
  EXPECT_EQ(*shell->invoke(caller, "mx_toast", {{"title", "t"}, {"body", "b"}, {"url", ""}}), nullptr);
}

TEST_F(ShellTest, ToastClickWithoutMainDoesNothing) {
  // The alert comes from a pooled window, yet its click looks for main, so removing main in
  // between leaves nothing to act on.
  ASSERT_TRUE(shell->invoke(site_caller("aux-1"), "mx_toast", {{"title", "t"}, {"body", "b"}, {"url", "/x"}}));
  windows.remove_window("main");
  notifier.click(0);
  EXPECT_TRUE(windows.all_ops().empty());
}

}  // namespace
}  // namespace velquor
