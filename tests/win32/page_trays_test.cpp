// Pages' tray icons in this process, against Wine's notification area: what
// the area is asked, as data, and where clicks and menu choices go.

#include <gtest/gtest.h>

#include <windowsx.h>

#include "platform/win32/page_trays.hpp"
#include "platform/win32/tray_menu.hpp"
#include "win32_test_support.hpp"

#include <shellapi.h>

namespace velquor::platform::win32 {
namespace {

using namespace testing;

struct NotifyRecord {
  DWORD message;
  NOTIFYICONDATAW data;
  BOOL result;
};

// Page trays whose calls to the notification area are recorded (and passed
// on to the real one unless `refuse`), whose menus are "shown" by choosing
// `choose`, and whose reports are collected.
struct PageTraysFixture {
  explicit PageTraysFixture(std::size_t max_icons = PageTrays::kMaxIcons) {
    PageTrays::Options options;
    options.notify = [this](DWORD message, NOTIFYICONDATAW* data) {
      const BOOL result = refuse ? FALSE : ::Shell_NotifyIconW(message, data);
      calls.push_back({message, *data, result});
      return result;
    };
    options.present = [this](HWND, HMENU menu, POINT) {
      presented.push_back(::GetMenuItemCount(menu));
      if (during_menu) during_menu();
      return choose;
    };
    options.max_icons = max_icons;
    auto created = PageTrays::create([this](ports::Handle rid) { activated.push_back(rid); },
                                     [this](ports::Handle item) { chosen.push_back(item); }, std::move(options));
    if (!created) throw std::runtime_error(created.error());
    trays = std::move(*created);
  }
  void callback(ports::Handle rid, UINT event) {
    const UINT id = trays->icon_id(rid).value_or(0);
    callback_id(id, event);
  }
  void callback_id(UINT id, UINT event) {
    ::SendMessageW(trays->window(), PageTrays::kCallbackMessage, MAKEWPARAM(10, 10), MAKELPARAM(event, id));
  }
  std::vector<NotifyRecord> since(std::size_t from) const { return {calls.begin() + from, calls.end()}; }

  bool refuse = false;
  std::vector<NotifyRecord> calls;
  std::vector<int> presented;
  std::function<void()> during_menu;
  UINT choose = 0;
  std::vector<ports::Handle> activated;
  std::vector<ports::Handle> chosen;
  std::unique_ptr<PageTrays> trays;
};

ports::TrayIconState state(ports::Handle rid, std::string title, std::string tooltip = {}, bool visible = true) {
  return ports::TrayIconState{rid, "page.icon", std::nullopt, std::move(title), std::move(tooltip), visible, 0};
}

ports::MenuSnapshot menu_of(ports::Handle first_item, int rows) {
  ports::MenuSnapshot menu{1, {}};
  for (int i = 0; i < rows; ++i)
    menu.rows.push_back(ports::MenuRow{first_item + i, ports::MenuItemKind::Normal, "Row " + std::to_string(i)});
  return menu;
}

// The colour of the icon's centre pixel, as 0xAARRGGBB.
std::uint32_t centre_pixel(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return 0;
  UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  ::GetObjectW(color.get(), sizeof bitmap, &bitmap);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  const HDC screen = ::GetDC(nullptr);
  ::GetDIBits(screen, color.get(), 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return pixels[static_cast<std::size_t>(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth / 2];
}

TEST(PageTraysTest, IconsAreAddedUpdatedHiddenAndRemovedEachUnderItsOwnId) {
  PageTraysFixture fixture;
  auto& trays = *fixture.trays;

  ASSERT_TRUE(trays.show(state(7, "Prices"), nullptr));
  ASSERT_TRUE(trays.show(state(8, "Orders", "Open orders"), nullptr));
  const UINT seven = trays.icon_id(7).value(), eight = trays.icon_id(8).value();
  EXPECT_NE(seven, eight);
  ASSERT_EQ(fixture.calls.size(), 4u);  // each: added, then version 4
  for (const std::size_t i : {0u, 2u}) {
    const auto& add = fixture.calls[i];
    EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(add.result) << "the notification area refused a page's icon";
    EXPECT_EQ(add.data.hWnd, trays.window());
    EXPECT_EQ(add.data.uCallbackMessage, PageTrays::kCallbackMessage);
    EXPECT_NE(add.data.hIcon, nullptr);
    EXPECT_EQ(add.data.dwState & NIS_HIDDEN, 0u);
    EXPECT_EQ(fixture.calls[i + 1].message, static_cast<DWORD>(NIM_SETVERSION));
    EXPECT_EQ(fixture.calls[i + 1].data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
  }
  // The tooltip, or the title when there is none.
  EXPECT_EQ(to_utf8(fixture.calls[0].data.szTip), "Prices");
  EXPECT_EQ(to_utf8(fixture.calls[2].data.szTip), "Open orders");
  // Without an image: the plain grey disc.
  EXPECT_EQ(centre_pixel(fixture.calls[0].data.hIcon) & 0x00ffffff, 0x808080u);

  struct Step {
    ports::TrayIconState state;
    bool hidden;
    std::string tip;
    std::uint32_t centre;  // RGB of the centre pixel
  };
  ports::RgbaImage red_bar{4, 2, {}};
  for (int i = 0; i < 8; ++i) red_bar.rgba.insert(red_bar.rgba.end(), {0xff, 0x00, 0x00, 0xff});
  ports::TrayIconState with_image = state(7, "Prices", "Tip");
  with_image.icon = red_bar;
  const std::vector<Step> steps{
      {state(7, "Prices", "Now 201", false), true, "Now 201", 0x808080},
      {state(7, "Prices", "", true), false, "Prices", 0x808080},
      // A wide image sits centred on a clear square.
      {with_image, false, "Tip", 0xff0000},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::size_t before = fixture.calls.size();
    ASSERT_TRUE(trays.show(steps[i].state, nullptr)) << "step " << i;
    const auto calls = fixture.since(before);
    ASSERT_EQ(calls.size(), 1u) << "step " << i;
    EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_MODIFY)) << "step " << i;
    EXPECT_TRUE(calls[0].result) << "step " << i;
    EXPECT_EQ(calls[0].data.uID, seven) << "step " << i;
    EXPECT_EQ(calls[0].data.dwStateMask, static_cast<DWORD>(NIS_HIDDEN)) << "step " << i;
    EXPECT_EQ((calls[0].data.dwState & NIS_HIDDEN) != 0, steps[i].hidden) << "step " << i;
    EXPECT_EQ(to_utf8(calls[0].data.szTip), steps[i].tip) << "step " << i;
    EXPECT_EQ(centre_pixel(calls[0].data.hIcon) & 0x00ffffff, steps[i].centre) << "step " << i;
  }

  const std::size_t before = fixture.calls.size();
  trays.remove(7);
  trays.remove(7);  // once only
  ASSERT_EQ(fixture.since(before).size(), 1u);
  EXPECT_EQ(fixture.calls[before].message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(fixture.calls[before].data.uID, seven);
  EXPECT_FALSE(trays.icon_id(7));

  // A new icon never takes an id that was in use: a late click on the old
  // one reaches nobody.
  ASSERT_TRUE(trays.show(state(9, "Alerts"), nullptr));
  EXPECT_NE(trays.icon_id(9), seven);
  fixture.callback_id(seven, WM_LBUTTONUP);
  EXPECT_TRUE(fixture.activated.empty());

  // The rest go with the object.
  const std::size_t at_end = fixture.calls.size();
  fixture.trays.reset();
  std::vector<UINT> deleted;
  for (const auto& call : fixture.since(at_end)) {
    EXPECT_EQ(call.message, static_cast<DWORD>(NIM_DELETE));
    deleted.push_back(call.data.uID);
  }
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted.size(), 2u);
  EXPECT_NE(std::find(deleted.begin(), deleted.end(), eight), deleted.end());
}

TEST(PageTraysTest, ARefusedIconIsNotKeptAndTheBoundCountsAllPages) {
  PageTraysFixture fixture(2);
  auto& trays = *fixture.trays;
  fixture.refuse = true;
  EXPECT_FALSE(trays.show(state(1, "A"), nullptr));
  EXPECT_FALSE(trays.icon_id(1));
  fixture.refuse = false;
  ASSERT_TRUE(trays.show(state(1, "A"), nullptr));
  ASSERT_TRUE(trays.show(state(2, "B"), nullptr));
  const std::size_t before = fixture.calls.size();
  EXPECT_FALSE(trays.show(state(3, "C"), nullptr));
  EXPECT_TRUE(fixture.since(before).empty()) << "past the bound nothing reaches the notification area";
  // Changing one that is there is no new icon.
  EXPECT_TRUE(trays.show(state(2, "B", "changed"), nullptr));
  trays.remove(1);
  EXPECT_TRUE(trays.show(state(3, "C"), nullptr));
}

TEST(PageTraysTest, ClicksAndMenuChoicesReachTheRightIcon) {
  PageTraysFixture fixture;
  auto& trays = *fixture.trays;
  const auto menu_a = menu_of(100, 2), menu_b = menu_of(200, 3);
  ASSERT_TRUE(trays.show(state(1, "A"), &menu_a));
  ASSERT_TRUE(trays.show(state(2, "B"), &menu_b));
  ASSERT_TRUE(trays.show(state(3, "No menu"), nullptr));

  struct Case {
    ports::Handle rid;
    std::vector<UINT> events;
    UINT choose;
    std::vector<ports::Handle> activated;
    std::vector<ports::Handle> chosen;
    std::vector<int> presented;  // the rows of each menu shown
  };
  const std::vector<Case> cases{
      // A left click is the icon's activation; no menu.
      {1, {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, 0, {1}, {}, {}},
      {2, {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0, {2}, {}, {}},
      // Enter on the focused icon too.
      {2, {NIN_KEYSELECT}, 0, {2}, {}, {}},
      // A right click opens the icon's own menu; the row chosen is reported.
      {2, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, tray_command_id(2), {}, {202}, {3}},
      {1, {WM_CONTEXTMENU}, tray_command_id(0), {}, {100}, {2}},
      // Nothing chosen, or an icon without a menu: nothing reported.
      {1, {WM_CONTEXTMENU}, 0, {}, {}, {2}},
      {3, {WM_RBUTTONUP, WM_CONTEXTMENU}, tray_command_id(0), {}, {}, {}},
      // Pointer moves and double clicks act on nothing.
      {1, {WM_MOUSEMOVE, WM_LBUTTONDBLCLK, NIN_POPUPOPEN}, 0, {}, {}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    fixture.activated.clear();
    fixture.chosen.clear();
    fixture.presented.clear();
    fixture.choose = c.choose;
    for (const UINT event : c.events) fixture.callback(c.rid, event);
    EXPECT_EQ(fixture.activated, c.activated) << "case " << i;
    EXPECT_EQ(fixture.chosen, c.chosen) << "case " << i;
    EXPECT_EQ(fixture.presented, c.presented) << "case " << i;
  }

  // A new menu on show() replaces the old one.
  const auto menu_a2 = menu_of(300, 1);
  ASSERT_TRUE(trays.show(state(1, "A"), &menu_a2));
  fixture.chosen.clear();
  fixture.choose = tray_command_id(0);
  fixture.callback(1, WM_CONTEXTMENU);
  EXPECT_EQ(fixture.chosen, std::vector<ports::Handle>{300});

  // The icon removed while its menu is open (a page's script ran in the
  // menu's loop): the choice is still reported, from the menu that was shown.
  fixture.chosen.clear();
  fixture.during_menu = [&] { trays.remove(2); };
  fixture.choose = tray_command_id(1);
  fixture.callback(2, WM_CONTEXTMENU);
  EXPECT_EQ(fixture.chosen, std::vector<ports::Handle>{201});
  EXPECT_FALSE(trays.icon_id(2));
}

TEST(PageTraysTest, ExplorerRestartingAddsEveryIconAgain) {
  PageTraysFixture fixture;
  auto& trays = *fixture.trays;
  ASSERT_TRUE(trays.show(state(1, "A", "", false), nullptr));
  ASSERT_TRUE(trays.show(state(2, "B"), nullptr));
  const std::size_t before = fixture.calls.size();
  ::SendMessageW(trays.window(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  std::vector<std::pair<UINT, bool>> added;
  for (const auto& call : fixture.since(before))
    if (call.message == NIM_ADD) added.emplace_back(call.data.uID, (call.data.dwState & NIS_HIDDEN) != 0);
  std::sort(added.begin(), added.end());
  std::vector<std::pair<UINT, bool>> expected{{*trays.icon_id(1), true}, {*trays.icon_id(2), false}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(added, expected);
}

}  // namespace
}  // namespace velquor::platform::win32
