// The Windows services in this process, against the real system (Wine):
// hot keys, the tray icon and its menu, notifications, the registry.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/debug_log.hpp"
#include "base/default_icon.hpp"
#include "desktop/tray.hpp"
#include "platform/win32/desktop_services.hpp"
#include "windows/page_scripts.hpp"
#include "platform/win32/scheme_registration.hpp"
#include "platform/win32/tray_menu.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace testing;

// The start is capped at the list's length, so a position past the end gives an empty list and not
// an invalid range. The list is held in a local, so both iterators belong to the same one.
std::vector<std::string> ops_since(const fake::FakeWindowHost& windows, std::size_t from) {
  const auto all = windows.all_ops();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

TEST(GlobalShortcutsTest, EachPressReachesTheShellsHandler) {
  fake::FakeNotifier notifier;
  ShellOnFakes shell(notifier);
  // The handler refers to the shell, so the shell is declared first and outlives the shortcuts.
  auto shortcuts = GlobalShortcuts::register_all(
      desktop::kShortcuts,
      [&](const ports::Shortcut& s, ports::KeyState state) { shell.shell->on_shortcut(s, state); });
  ASSERT_TRUE(shortcuts) << shortcuts.error();

  // Row i belongs to desktop::kShortcuts[i]. The first shortcut brings the main window forward
  // before it focuses the field; the other four just run their script.
  const std::vector<std::vector<std::string>> expected{
      {"main: show", "main: unminimize", "main: focus",
       "main: eval:" + windows::PageScripts::focus_symbol_field()},
      {"main: eval:" + windows::PageScripts::open_workspace(0)},
      {"main: eval:" + windows::PageScripts::open_workspace(1)},
      {"main: eval:" + windows::PageScripts::open_workspace(2)},
      {"main: eval:" + windows::PageScripts::open_workspace(3)},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::size_t before = shell.windows.all_ops().size();
    // The message is posted as the system would post it for a key press, so the test needs no
    // keyboard input and still goes through the window's own handling.
    ASSERT_TRUE(::PostMessageW((*shortcuts)->window(), WM_HOTKEY, GlobalShortcuts::hot_key_id(i), 0));
    pump_until([&] { return shell.windows.all_ops().size() > before; }, std::chrono::seconds(5));
    // The wait above ends at the first operation. Pumping a little longer collects the rest of a
    // row such as the first, which has four, and would also catch any operation too many.
    pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(ops_since(shell.windows, before), expected[i]) << desktop::kShortcuts[i].code;
  }

  // An id the shell did not register (the system's own are negative).
  const std::size_t before = shell.windows.all_ops().size();
  ::PostMessageW((*shortcuts)->window(), WM_HOTKEY, static_cast<WPARAM>(-2), 0);
  ::PostMessageW((*shortcuts)->window(), WM_HOTKEY, GlobalShortcuts::hot_key_id(5), 0);
  // No operation is expected, so there is nothing to wait for and the time runs out. Index 5 is
  // one past the five shortcuts, the nearest id that must be ignored.
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(shell.windows.all_ops().size(), before);
}

TEST(GlobalShortcutsTest, AllFiveAreHeldUntilTheObjectGoes) {
  auto shortcuts = GlobalShortcuts::register_all(desktop::kShortcuts, {});
  ASSERT_TRUE(shortcuts) << shortcuts.error();
  // The key is worked out from the current keyboard layout, so that the test tries the same
  // combination that was registered.
  const auto k = binding_for(desktop::kShortcuts[0], ::GetKeyboardLayout(0));
  // Windows gives a combination to one holder at a time, so the failure here shows that it is
  // taken. With no window, the hot key would belong to this thread under the test's own id.
  EXPECT_FALSE(::RegisterHotKey(nullptr, 0x7100, k->modifiers, k->virtual_key));
  shortcuts->reset();
  // The same call now succeeds, which shows that destroying the object released the key. It is
  // given back at once, so that later tests can register it.
  EXPECT_TRUE(::RegisterHotKey(nullptr, 0x7100, k->modifiers, k->virtual_key));
  ::UnregisterHotKey(nullptr, 0x7100);
}

TEST(TrayMenuTest, ItemsIdsAndOrderReadBackFromTheMenu) {
  auto menu = build_tray_menu(desktop::tray_menu());
  ASSERT_TRUE(menu);
  ASSERT_EQ(::GetMenuItemCount(menu->menu.get()), static_cast<int>(desktop::kTrayMenu.size()));
  for (UINT position = 0; position < desktop::kTrayMenu.size(); ++position) {
    const auto& entry = desktop::kTrayMenu[position];
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // The mask asks for submenu and bitmap as well, so that the checks below can show that a row
    // has neither. The TRUE in the call makes the number a position and not a command id.
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_BITMAP | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = std::size(text);
    ASSERT_TRUE(::GetMenuItemInfoW(menu->menu.get(), position, TRUE, &info)) << position;
    EXPECT_EQ(info.hSubMenu, nullptr);
    EXPECT_EQ(info.hbmpItem, nullptr);
    // Item 0 marks a separator. It has no text or name to compare, and its command must lead to no
    // item.
    if (entry.item == 0) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << position;
      EXPECT_FALSE(menu->item_for_command(info.wID));
      continue;
    }
    // MFT_STRING is zero, so this says that the row has no type flag at all: it is plain text,
    // neither drawn by the owner nor a separator.
    EXPECT_EQ(info.fType & ~MFT_STRING, 0u) << position;
    EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), 0u) << position;
    EXPECT_EQ(to_utf8(text), entry.text) << position;
    // The way back from a choice is followed here: the command id Windows would return, then the
    // item, then the name the shell acts on.
    const auto item = menu->item_for_command(info.wID);
    ASSERT_TRUE(item) << position;
    EXPECT_EQ(desktop::tray_item_name(*item), entry.name) << position;
  }
  EXPECT_FALSE(menu->item_for_command(0));  // nothing chosen
}

// The one menu model's other rows, as a page's menu has them: a check mark,
// a disabled row with its accelerator, and a submenu whose rows report their
// own items.
TEST(TrayMenuTest, CheckDisabledAndSubmenuRowsReadBackFromTheMenu) {
  using ports::MenuItemKind;
  // The separator is given no item, and the submenu's rows carry numbers of their own, so a choice
  // inside it can be told from one on the outer menu.
  const ports::MenuSnapshot snapshot{
      1,
      {{.item = 11, .kind = MenuItemKind::Check, .text = "Watch", .checked = true},
       {.item = 12, .text = "Buy & hold", .enabled = false, .accelerator = ports::Accelerator{ports::Accelerator::Ctrl, "B"}},
       {.item = 13,
        .kind = MenuItemKind::Submenu,
        .text = "More",
        .submenu = {{.item = 14, .text = "Sell"}, {.kind = MenuItemKind::Separator}, {.item = 15, .text = "Hold"}}}}};
  auto menu = build_tray_menu(snapshot);
  ASSERT_TRUE(menu);
  ASSERT_EQ(::GetMenuItemCount(menu->menu.get()), 3);
  // The buffer is static because the returned info still points to it after the lambda ends; the
  // text itself is copied before the next call overwrites it. cch is set anew each time, since the
  // call replaces it with the text's length.
  auto read = [](HMENU in, UINT position) {
    MENUITEMINFOW info{};
    static wchar_t text[64];
    text[0] = 0;
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = std::size(text);
    EXPECT_TRUE(::GetMenuItemInfoW(in, position, TRUE, &info)) << position;
    return std::pair{info, to_utf8(text)};
  };
  const auto [watch, watch_text] = read(menu->menu.get(), 0);
  EXPECT_TRUE(watch.fState & MFS_CHECKED);
  EXPECT_EQ(menu->item_for_command(watch.wID), 11);
  const auto [buy, buy_text] = read(menu->menu.get(), 1);
  EXPECT_TRUE(buy.fState & MFS_DISABLED);
  // The ampersand is doubled so that the menu shows it and does not underline the next letter. The
  // tab moves the accelerator to the menu's right-hand column.
  EXPECT_EQ(buy_text, "Buy && hold\tCtrl+B");
  const auto [more, more_text] = read(menu->menu.get(), 2);
  ASSERT_NE(more.hSubMenu, nullptr);
  EXPECT_EQ(more_text, "More");
  ASSERT_EQ(::GetMenuItemCount(more.hSubMenu), 3);
  // Rows of the submenu are looked up through the outer menu's object, so the command ids must be
  // distinct across both levels.
  EXPECT_EQ(menu->item_for_command(read(more.hSubMenu, 0).first.wID), 14);
  EXPECT_FALSE(menu->item_for_command(read(more.hSubMenu, 1).first.wID));
  EXPECT_EQ(menu->item_for_command(read(more.hSubMenu, 2).first.wID), 15);
}

// What the notification area was asked, forwarded to the real one.
struct NotifyRecord {
  DWORD message;
  // A copy of the structure, since the pointer passed to the call need not stay valid after it.
  NOTIFYICONDATAW data;
  BOOL result;
};

// A tray icon wired to a shell as in the program, with two differences: calls to the notification
// area are recorded on the way through, and menus are answered by `choose` and not put on the
// screen. The lambdas hold this object's address, so it must stay where it was built.
struct TrayFixture {
  explicit TrayFixture(app::Shell& shell) {
    TrayIcon::Options options;
    options.tooltip = std::string(desktop::kTrayTooltip);
    options.icon_rgba = base::default_icon_rgba();
    options.icon_size = base::kDefaultIconSize;
    options.notify = [this](DWORD message, NOTIFYICONDATAW* data) {
      const BOOL result = ::Shell_NotifyIconW(message, data);
      calls.push_back({message, *data, result});
      return result;
    };
    // A real menu would wait here for the user. The return value is the command id of the chosen
    // row, with 0 for nothing chosen.
    options.present = [this](HWND, HMENU menu, POINT) {
      presented.push_back(::GetMenuItemCount(menu));
      return choose;
    };
    auto created = TrayIcon::create(
        std::move(options),
        [&shell](ports::Handle item) {
          // An item without a name is dropped, so the shell hears of known menu entries and
          // nothing else.
          if (auto name = desktop::tray_item_name(item)) shell.on_tray_menu(*name);
        },
        [&shell](const ports::TrayIconEvent& event) { shell.on_tray_icon(event); });
    if (!created) throw std::runtime_error(created.error());
    tray = std::move(*created);
  }
  void callback(UINT event) {
    ::SendMessageW(tray->window(), TrayIcon::kCallbackMessage, MAKEWPARAM(10, 10),
                   MAKELPARAM(event, TrayIcon::kIconId));
  }
  std::vector<NotifyRecord> calls;
  std::vector<int> presented;
  UINT choose = 0;
  std::unique_ptr<TrayIcon> tray;
};

TEST(TrayIconTest, AddedWithIconAndTooltipAndBackAfterExplorerRestarts) {
  fake::FakeNotifier notifier;
  ShellOnFakes shell(notifier);
  TrayFixture fixture(*shell.shell);
  ASSERT_TRUE(fixture.tray->add());
  ASSERT_GE(fixture.calls.size(), 1u);
  const auto& add = fixture.calls[0];
  EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
  // This is the answer of the real notification area, so a malformed request fails here even if
  // the recorded fields look right.
  EXPECT_TRUE(add.result) << "the notification area refused the icon";
  EXPECT_TRUE(add.data.uFlags & NIF_ICON);
  EXPECT_NE(add.data.hIcon, nullptr);
  EXPECT_EQ(to_utf8(add.data.szTip), desktop::kTrayTooltip);
  EXPECT_EQ(add.data.uCallbackMessage, TrayIcon::kCallbackMessage);

  const std::size_t before = fixture.calls.size();
  ::SendMessageW(fixture.tray->window(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_GT(fixture.calls.size(), before);
  // A restarted taskbar has lost the icon, so the first call has to add it again; changing it
  // would find nothing there.
  EXPECT_EQ(fixture.calls[before].message, static_cast<DWORD>(NIM_ADD));
}

TEST(TrayIconTest, ClicksOnTheIconActAsTheShellSays) {
  fake::FakeNotifier notifier;
  ShellOnFakes shell(notifier);
  TrayFixture fixture(*shell.shell);
  ASSERT_TRUE(fixture.tray->add());
  const windows::PageScripts scripts{std::string(kSite)};
  const std::vector<std::string> show_main{"main: show", "main: unminimize", "main: focus"};

  struct Case {
    std::vector<UINT> events;
    UINT choose;
    std::vector<std::string> ops;
    std::size_t menus;
  };
  // The first list is taken by value, so show_main can be extended for one case and stays
  // unchanged for the others.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // One click arrives as several messages: WM_LBUTTONUP and NIN_SELECT for the left button,
  // WM_RBUTTONUP and WM_CONTEXTMENU for the right. The expected count of one menu shows that a
  // click is not acted on twice. Row 2, counted from 0, is "Live News".
  const std::vector<Case> cases{
      // Left click: main comes forward and the menu opens; nothing chosen.
      {{WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, 0, show_main, 1},
      // Right click: the menu only.
      {{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, 0, {}, 1},
      // Right click, then "Live News".
      {{WM_RBUTTONUP, WM_CONTEXTMENU}, tray_command_id(2),
       with(show_main, {"main: eval:" + scripts.go_news()}), 1},
      // Double click and pointer moves act on nothing of their own.
      {{WM_LBUTTONDBLCLK, WM_MOUSEMOVE}, 0, {}, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::size_t before = shell.windows.all_ops().size();
    const std::size_t menus_before = fixture.presented.size();
    fixture.choose = c.choose;
    // The messages are sent, not posted, so each has been handled when the call returns and no
    // pumping is needed before the checks.
    for (const UINT event : c.events) fixture.callback(event);
    EXPECT_EQ(ops_since(shell.windows, before), c.ops) << "case " << i;
    EXPECT_EQ(fixture.presented.size() - menus_before, c.menus) << "case " << i;
  }
  // The menu shown is the whole menu; Quit asks for exit 0.
  EXPECT_EQ(fixture.presented.front(), 5);
  // The five rows include separators, so Quit, the last of them, is row 4. The fake records the
  // exit code, and the test goes on running.
  fixture.choose = tray_command_id(4);
  fixture.callback(WM_CONTEXTMENU);
  EXPECT_EQ(shell.exit.codes, std::vector<int>{0});
}

TEST(NotificationTest, ARefusedToastFallsBackToTheTraysBalloon) {
  WinRtToastService toasts;
  auto notifier = Win32Notifier::create(toasts);
  ASSERT_TRUE(notifier) << notifier.error();
  ShellOnFakes shell(**notifier);
  TrayFixture fixture(*shell.shell);
  ASSERT_TRUE(fixture.tray->add());
  (*notifier)->attach_tray(fixture.tray.get());

  // A balloon is a change to the existing icon with NIF_INFO set; other changes to the icon are
  // passed over. The list is rebuilt from all calls each time, so the second balloon is found at
  // index 1.
  auto balloons = [&] {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& call : fixture.calls)
      if (call.message == NIM_MODIFY && (call.data.uFlags & NIF_INFO)) {
        EXPECT_TRUE(call.result) << "the notification area refused the balloon";
        found.emplace_back(to_utf8(call.data.szInfoTitle), to_utf8(call.data.szInfo));
      }
    return found;
  };

  // The toast is asked for as a page would ask, through the shell's command, so the whole way from
  // the page to the balloon is tested.
  const auto answer = shell.shell->invoke(
      {"main", "main", std::string(kSite) + "/dashboard?desktop=1"}, "mx_toast",
      nlohmann::json{{"title", "AAPL crossed 200"}, {"body", "Up 3% <today> & more"}, {"url", "/scanner"}});
  ASSERT_TRUE(pump_until([&] { return balloons().size() == 1; }));
  // The balloon takes plain text, so the angle brackets and the ampersand must arrive unescaped,
  // unlike in a toast's XML.
  EXPECT_EQ(balloons()[0], (std::pair<std::string, std::string>{"AAPL crossed 200", "Up 3% <today> & more"}));
  const auto log = shell.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string(base::log_text::kToastFallback)), 1);
  // Why the system refused, for whoever reads the test's output.
  EXPECT_FALSE(toasts.last_refusal().empty());
  std::printf("toast refused under this system: %s\n", toasts.last_refusal().c_str());

  // The close notice is a plain notification too.
  shell.shell->on_close_requested("main");
  ASSERT_TRUE(pump_until([&] { return balloons().size() == 2; }));
  EXPECT_EQ(balloons()[1].first, "Velquor is still running");
}

TEST(NotificationTest, PlainNotificationsWithoutATrayAreDropped) {
  WinRtToastService toasts;
  auto notifier = Win32Notifier::create(toasts);
  ASSERT_TRUE(notifier);
  (*notifier)->show_plain({"Velquor", "t", "b"});
  pump_until([] { return false; }, std::chrono::milliseconds(100));  // nothing to crash on
}

// A null name reads the key's default value. The size is in bytes, and a text that does not fit
// the 512 characters gives nullopt, as a missing one does. RegGetValueW ends the text with a zero,
// so it can be turned into a string directly.
std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t value[512];
  DWORD size = sizeof value;
  if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

// Any failure to open counts as absent. The handle is closed again at once, since the answer is
// all that is needed.
bool key_exists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  ::RegCloseKey(opened);
  return true;
}

TEST(SchemeRegistrationTest, TheToolWritesAndRemovesTheUsersClassKeys) {
  const std::wstring program = L"C:\\Program Files\\Velquor\\velquor.exe";
  // The tool runs as a process of its own and writes to the current user's real registry. The
  // empty L"" joins with the macro's narrow literal to make the path a wide one.
  const Finished install = run_helper(L"" VELQUOR_REGISTER_EXE, {"install", to_utf8(program)});
  ASSERT_EQ(install.status, 0u) << install.error_output;
  // The expected values come from the same table of keys that the library gives out, and an empty
  // name stands for a key's default value, which the registry calls address with null.
  for (const auto& value : scheme_registration(L"velquor", program))
    EXPECT_EQ(read_string(HKEY_CURRENT_USER, L"Software\\Classes\\" + value.key,
                          value.name.empty() ? nullptr : value.name.c_str()),
              value.data)
        << to_utf8(value.key) << " " << to_utf8(value.name);
  // Windows also shows these keys under HKEY_CLASSES_ROOT, the view its
  // association lookups read; Wine 8 does not merge the user's classes
  // into that view, so it is not checked here.

  // Installing again replaces the registration whole.
  const Finished again = run_helper(L"" VELQUOR_REGISTER_EXE, {"install", "C:\\Other\\velquor.exe"});
  ASSERT_EQ(again.status, 0u) << again.error_output;
  // Both parts are quoted, so a program path or a link with spaces stays one argument. Windows
  // puts the link in place of %1.
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, L"Software\\Classes\\velquor\\shell\\open\\command", nullptr),
            L"\"C:\\Other\\velquor.exe\" \"%1\"");

  const Finished uninstall = run_helper(L"" VELQUOR_REGISTER_EXE, {"uninstall"});
  ASSERT_EQ(uninstall.status, 0u) << uninstall.error_output;
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\velquor"));
  // Nothing else under the classes key went with it.
  EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, L"Software\\Classes"));
  // Removing what is already gone counts as success, so an uninstaller can be run again without an
  // error.
  const Finished twice = run_helper(L"" VELQUOR_REGISTER_EXE, {"uninstall"});
  EXPECT_EQ(twice.status, 0u) << twice.error_output;

  // An argument the tool does not know ends with status 2, apart from the 0 of a completed run.
  const Finished wrong = run_helper(L"" VELQUOR_REGISTER_EXE, {"--register"});
  EXPECT_EQ(wrong.status, 2u);
}

}  // namespace
}  // namespace velquor::platform::win32
