// Pages' menus on Windows over real windows of this thread (Wine's): when a
// pop-up may be shown, what is tracked and reported, and menu bars put on,
// replaced and taken off a window, their rows reported through WM_COMMAND.

#include <gtest/gtest.h>

#include <deque>

#include "platform/win32/menu_display.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace testing;

// A shell-like window whose WM_COMMAND goes to the display under test, as
// the shell's window procedure hands it on.
Win32MenuDisplay* g_display = nullptr;

LRESULT CALLBACK test_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && g_display != nullptr && g_display->on_command(window, wparam, lparam)) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

UniqueWindow make_window(const wchar_t* title) {
  static const ATOM registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = test_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VelquorMenuTestWindow";
    return RegisterClassExW(&window_class);
  }();
  EXPECT_NE(registered, 0);
  return UniqueWindow(CreateWindowExW(0, L"VelquorMenuTestWindow", title, WS_OVERLAPPEDWINDOW, 40, 40, 400, 300,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

ports::MenuSnapshot page_menu() {
  ports::MenuSnapshot menu{7, {}};
  menu.rows.push_back({.item = 11, .text = "Open & close"});
  menu.rows.push_back({.item = 12, .kind = ports::MenuItemKind::Separator});
  menu.rows.push_back({.item = 13,
                       .kind = ports::MenuItemKind::Submenu,
                       .text = "More",
                       .submenu = {{.item = 14, .kind = ports::MenuItemKind::Check, .text = "Pin", .checked = true},
                                   {.item = 15, .text = "Off", .enabled = false}}});
  return menu;
}

// The display over one window, "main", with posted jobs kept until run and
// a tracking that stands for the user's choice.
struct MenuBench {
  MenuBench() {
    window = make_window(L"menus");
    display = std::make_unique<Win32MenuDisplay>(Win32MenuDisplay::Hooks{
        .window_of = [this](std::string_view label) { return label == "main" ? window.get() : nullptr; },
        .on_activate = [this](ports::Handle item) { chosen.push_back(item); },
        .recent_input = [this](std::string_view) { return pressed; },
        .post = [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
        .track =
            [this](HMENU menu, HWND over) {
              tracked.push_back({GetMenuItemCount(menu), over});
              return answer;
            },
    });
    g_display = display.get();
  }
  ~MenuBench() { g_display = nullptr; }

  void run_jobs() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
  void show_focused() {
    ShowWindow(window.get(), SW_SHOW);
    SetForegroundWindow(window.get());
    pump_until([this] { return GetForegroundWindow() == window.get(); }, std::chrono::seconds(5));
  }

  UniqueWindow window;
  std::unique_ptr<Win32MenuDisplay> display;
  std::deque<std::function<void()>> jobs;
  std::vector<ports::Handle> chosen;
  std::vector<std::pair<int, HWND>> tracked;
  bool pressed = true;
  UINT answer = 0;
};

TEST(Win32MenuDisplayTest, PopupIsRefusedUnlessTheUserJustPressedInTheFocusedWindow) {
  MenuBench bench;
  auto other = make_window(L"other");
  using ports::PopupResult;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string_view label;
    PopupResult expected;
  };
  const std::vector<Case> cases{
      {"no such window", [] {}, "settings", PopupResult::WindowNotShown},
      {"hidden", [&] { ShowWindow(bench.window.get(), SW_HIDE); }, "main", PopupResult::WindowNotShown},
      {"minimised",
       [&] {
         bench.show_focused();
         ShowWindow(bench.window.get(), SW_MINIMIZE);
       },
       "main", PopupResult::WindowNotShown},
      {"another window in front",
       [&] {
         ShowWindow(bench.window.get(), SW_RESTORE);
         ShowWindow(other.get(), SW_SHOW);
         SetForegroundWindow(other.get());
         pump_until([&] { return GetForegroundWindow() == other.get(); }, std::chrono::seconds(5));
       },
       "main", PopupResult::NotFocused},
      {"no press of the user's",
       [&] {
         bench.show_focused();
         bench.pressed = false;
       },
       "main", PopupResult::NoUserGesture},
      {"focused, right after a press", [&] { bench.pressed = true; }, "main", PopupResult::Shown},
  };
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_EQ(bench.display->popup(c.label, page_menu()), c.expected) << c.name;
    // Only a shown one is tracked; a refused one leaves nothing behind.
    const std::size_t jobs = bench.jobs.size();
    bench.run_jobs();
    EXPECT_EQ(bench.tracked.size(), c.expected == PopupResult::Shown ? 1u : 0u) << c.name;
    EXPECT_EQ(jobs, c.expected == PopupResult::Shown ? 1u : 0u) << c.name;
  }
  ASSERT_EQ(bench.tracked.size(), 1u);
  EXPECT_EQ(bench.tracked[0], std::make_pair(3, bench.window.get()));
}

TEST(Win32MenuDisplayTest, ChosenPopupRowIsReportedAfterTheMenuClosed) {
  MenuBench bench;
  bench.show_focused();
  ASSERT_EQ(GetForegroundWindow(), bench.window.get());
  // The commands of the rows, in order: 11, the separator, the submenu, 14, 15.
  struct Case {
    UINT answer;
    std::vector<ports::Handle> reported;
  };
  const std::vector<Case> cases{
      {tray_command_id(0), {11}},
      {tray_command_id(3), {14}},
      {0, {}},                   // closed with nothing chosen
      {tray_command_id(1), {}},  // a separator's id
      {tray_command_id(2), {}},  // a submenu row's id
      {tray_command_id(9), {}},  // no row of this menu
  };
  for (const Case& c : cases) {
    bench.chosen.clear();
    bench.answer = c.answer;
    ASSERT_EQ(bench.display->popup("main", page_menu()), ports::PopupResult::Shown);
    // Tracked from a posted job, reported from another one.
    ASSERT_EQ(bench.jobs.size(), 1u);
    auto track = std::move(bench.jobs.front());
    bench.jobs.pop_front();
    track();
    EXPECT_TRUE(bench.chosen.empty());
    bench.run_jobs();
    EXPECT_EQ(bench.chosen, c.reported) << c.answer;
  }
}

TEST(Win32MenuDisplayTest, NothingIsTrackedOrReportedOnceTheDisplayIsGone) {
  MenuBench bench;
  bench.show_focused();
  bench.answer = tray_command_id(0);
  ASSERT_EQ(bench.display->popup("main", page_menu()), ports::PopupResult::Shown);
  bench.display.reset();
  g_display = nullptr;
  bench.run_jobs();
  EXPECT_TRUE(bench.tracked.empty());
  EXPECT_TRUE(bench.chosen.empty());
}

// The system's own tracking, with keys for the user: the menu opens at the
// pointer (a window of the menu class appears), Down and Enter choose its
// first row, and the item is reported once the menu has closed.
HWND g_seen_menu = nullptr;
int g_ticks = 0;

TEST(Win32MenuDisplayTest, SystemTrackingReturnsTheRowTheKeysChose) {
  MenuBench bench;
  bench.show_focused();
  ASSERT_EQ(GetForegroundWindow(), bench.window.get());
  Win32MenuDisplay display(Win32MenuDisplay::Hooks{
      .window_of = [&](std::string_view) { return bench.window.get(); },
      .on_activate = [&](ports::Handle item) { bench.chosen.push_back(item); },
      .recent_input = [](std::string_view) { return true; },
      .post = [&](std::function<void()> job) { bench.jobs.push_back(std::move(job)); },
  });
  ASSERT_EQ(display.popup("main", page_menu()), ports::PopupResult::Shown);
  g_seen_menu = nullptr;
  g_ticks = 0;
  // Runs inside the menu's own loop; a menu the keys did not close is
  // ended after a few seconds, so the test fails rather than hangs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) {
    if (++g_ticks > 15) EndMenu();
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu == nullptr || !IsWindowVisible(menu) || g_seen_menu != nullptr) return;
    g_seen_menu = menu;
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  });
  bench.run_jobs();
  KillTimer(nullptr, timer);
  EXPECT_NE(g_seen_menu, nullptr);
  EXPECT_EQ(bench.chosen, std::vector<ports::Handle>{11});
}

std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, static_cast<int>(std::size(text)), MF_BYPOSITION);
  return text;
}

int client_height(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client.bottom - client.top;
}

TEST(Win32MenuDisplayTest, BarIsInstalledReplacedAndRemoved) {
  MenuBench bench;
  bench.show_focused();
  const int full_height = client_height(bench.window.get());

  bench.display->show_bar("main", nullptr);  // no bar yet: nothing to take off
  EXPECT_EQ(GetMenu(bench.window.get()), nullptr);

  const ports::MenuSnapshot first = page_menu();
  bench.display->show_bar("main", &first);
  const HMENU installed = GetMenu(bench.window.get());
  ASSERT_NE(installed, nullptr);
  ASSERT_EQ(GetMenuItemCount(installed), 3);
  EXPECT_EQ(menu_text(installed, 0), L"Open && close");
  const HMENU more = GetSubMenu(installed, 2);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(GetMenuState(more, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(more, 1, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  // The bar takes its height from the client area, where the view is.
  EXPECT_LT(client_height(bench.window.get()), full_height);

  ports::MenuSnapshot second{8, {{.item = 21, .text = "Only"}}};
  bench.display->show_bar("main", &second);
  const HMENU replaced = GetMenu(bench.window.get());
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, installed);
  EXPECT_FALSE(IsMenu(installed));  // the old bar is gone, not leaked
  ASSERT_EQ(GetMenuItemCount(replaced), 1);
  EXPECT_EQ(menu_text(replaced, 0), L"Only");

  bench.display->show_bar("main", nullptr);
  EXPECT_EQ(GetMenu(bench.window.get()), nullptr);
  EXPECT_FALSE(IsMenu(replaced));
  EXPECT_EQ(client_height(bench.window.get()), full_height);

  // A window that does not exist gets none, and nothing breaks.
  bench.display->show_bar("settings", &first);
}

TEST(Win32MenuDisplayTest, BarRowsChosenInTheWindowAreReported) {
  MenuBench bench;
  bench.show_focused();
  const ports::MenuSnapshot menu = page_menu();
  bench.display->show_bar("main", &menu);
  struct Case {
    WPARAM wparam;
    LPARAM lparam;
    bool handled;
    std::vector<ports::Handle> reported;
  };
  const std::vector<Case> cases{
      {MAKEWPARAM(tray_command_id(0), 0), 0, true, {11}},
      {MAKEWPARAM(tray_command_id(3), 0), 0, true, {14}},
      {MAKEWPARAM(tray_command_id(1), 0), 0, false, {}},  // a separator's id
      {MAKEWPARAM(tray_command_id(0), 1), 0, false, {}},  // an accelerator's command
      {MAKEWPARAM(tray_command_id(0), BN_CLICKED), reinterpret_cast<LPARAM>(bench.window.get()), false, {}},
      {MAKEWPARAM(tray_command_id(40), 0), 0, false, {}},
  };
  for (const Case& c : cases) {
    bench.chosen.clear();
    EXPECT_EQ(bench.display->on_command(bench.window.get(), c.wparam, c.lparam), c.handled) << c.wparam;
    EXPECT_TRUE(bench.chosen.empty());  // reported later, from the loop
    bench.run_jobs();
    EXPECT_EQ(bench.chosen, c.reported) << c.wparam;
  }

  // Through the window itself, as the system sends it.
  bench.chosen.clear();
  SendMessageW(bench.window.get(), WM_COMMAND, MAKEWPARAM(tray_command_id(0), 0), 0);
  bench.run_jobs();
  EXPECT_EQ(bench.chosen, std::vector<ports::Handle>{11});

  // Another window's command, and a command once the bar is gone.
  auto other = make_window(L"other");
  EXPECT_FALSE(bench.display->on_command(other.get(), MAKEWPARAM(tray_command_id(0), 0), 0));
  bench.display->show_bar("main", nullptr);
  EXPECT_FALSE(bench.display->on_command(bench.window.get(), MAKEWPARAM(tray_command_id(0), 0), 0));
}

TEST(Win32MenuDisplayTest, DisplayOutlivingItsWindowLeavesOtherMenusAlone) {
  MenuBench bench;
  const ports::MenuSnapshot menu = page_menu();
  bench.display->show_bar("main", &menu);
  const HMENU installed = GetMenu(bench.window.get());
  ASSERT_NE(installed, nullptr);
  bench.window.reset();  // the system destroys the bar with it
  EXPECT_FALSE(IsMenu(installed));
  // A new menu may take the old handle's value: it must survive the display.
  UniqueMenu unrelated(CreatePopupMenu());
  bench.display.reset();
  EXPECT_TRUE(IsMenu(unrelated.get()));
}

}  // namespace
}  // namespace velquor::platform::win32
