// The shell's top-level windows as the system makes them: the sizes and
// places of the window table, and the minimum sizes the system enforces.

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "base/config.hpp"
#include "platform/webview2/shell_window.hpp"
#include "platform/win32/handles.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::webview2 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// The display's DPI the window tests expect: 96, or the one a test below
// runs them again under (VELQUOR_TEST_DPI).
UINT expected_dpi() {
  wchar_t value[8] = L"";
  if (GetEnvironmentVariableW(L"VELQUOR_TEST_DPI", value, 8) == 0) return USER_DEFAULT_SCREEN_DPI;
  return static_cast<UINT>(std::wcstoul(value, nullptr, 10));
}

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

SIZE client_of(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

RECT work_area_of(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = base::build_config(win32::testing::kSite);
    ASSERT_TRUE(made) << made.error();
    config = std::move(*made);
  }

  win32::UniqueWindow make(const base::WindowConfig& row) {
    auto state = std::make_unique<WindowState>();
    state->label = row.label;
    return win32::UniqueWindow(make_shell_window(row, std::move(state)));
  }

  base::Config config;
};

// Each row of the table: the client area is the row's inner size in the
// display's DPI wherever the window fits the work area (the test display is
// 1024 x 768, smaller than the main window), never below the row's
// minimum, and the main window is centred.
TEST_F(ShellWindowTest, EachWindowStartsAtItsRowsSizeAndPlace) {
  const UINT dpi = expected_dpi();
  for (const base::WindowConfig& row : config.windows) {
    SCOPED_TRACE(row.label);
    const auto window = make(row);
    ASSERT_NE(window.get(), nullptr);
    EXPECT_FALSE(IsWindowVisible(window.get()));
    ASSERT_EQ(GetDpiForWindow(window.get()), dpi);
    const RECT area = work_area_of(window.get());
    const SIZE frame = frame_size(row.inner, dpi, kStyle, 0);
    const SIZE client = client_of(window.get());
    if (frame.cx <= area.right - area.left) {
      EXPECT_EQ(client.cx, scaled(row.inner.width, dpi));
    } else {
      EXPECT_LT(client.cx, scaled(row.inner.width, dpi));
    }
    if (frame.cy <= area.bottom - area.top) {
      EXPECT_EQ(client.cy, scaled(row.inner.height, dpi));
    } else {
      EXPECT_LT(client.cy, scaled(row.inner.height, dpi));
    }
    EXPECT_GE(client.cx, scaled(row.min_inner.width, dpi));
    EXPECT_GE(client.cy, scaled(row.min_inner.height, dpi));
    if (row.placement == base::Placement::Centred) {
      RECT placed{};
      GetWindowRect(window.get(), &placed);
      EXPECT_NEAR((placed.left + placed.right) / 2, (area.left + area.right) / 2, 1);
      EXPECT_NEAR((placed.top + placed.bottom) / 2, (area.top + area.bottom) / 2, 1);
    }
  }
}

// The system asks the window for its limits whenever it is sized: the
// answer is the row's minimum inner size with the window's frame, and a
// smaller size asked for is raised to it.
TEST_F(ShellWindowTest, NoWindowGetsSmallerThanItsRowsMinimum) {
  const UINT dpi = expected_dpi();
  for (const base::WindowConfig& row : config.windows) {
    SCOPED_TRACE(row.label);
    const auto window = make(row);
    ASSERT_NE(window.get(), nullptr);
    MINMAXINFO info{};
    SendMessageW(window.get(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const SIZE least = frame_size(row.min_inner, dpi, kStyle, 0);
    EXPECT_EQ(info.ptMinTrackSize.x, least.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, least.cy);

    SetWindowPos(window.get(), nullptr, 0, 0, 50, 40, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    const SIZE client = client_of(window.get());
    EXPECT_EQ(client.cx, scaled(row.min_inner.width, dpi));
    EXPECT_EQ(client.cy, scaled(row.min_inner.height, dpi));
  }
}

// The two tests above at 150 %, in a program of their own: Wine takes the
// display's DPI from the user's LogPixels when a program starts, so the
// value is 144 while that program starts and put back after. (Under Wine
// only: Windows would need a new session for it.)
TEST(ShellWindowDpiTest, AtOneHundredFiftyPercentSizesAndMinimumsScale) {
  constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  DWORD before = 0;
  DWORD size = sizeof before;
  const bool had = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &before,
                                &size) == ERROR_SUCCESS;
  const DWORD dpi = 144;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi), ERROR_SUCCESS);
  SetEnvironmentVariableW(L"VELQUOR_TEST_DPI", L"144");
  const auto finished = win32::testing::run_helper(
      L"velquor_webview2_tests.exe",
      {"--gtest_filter=ShellWindowTest.EachWindow*:ShellWindowTest.NoWindow*"});
  SetEnvironmentVariableW(L"VELQUOR_TEST_DPI", nullptr);
  if (had)
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &before, sizeof before);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
  EXPECT_EQ(finished.status, 0u) << finished.error_output;
  EXPECT_NE(finished.error_output.find("[  PASSED  ] 2 tests."), std::string::npos) << finished.error_output;
}

// At 150 % and 200 % the client area is the logical size scaled; the frame
// around it is the system's for that DPI.
TEST_F(ShellWindowTest, SizesScaleWithTheDpi) {
  const base::Size inner{380, 380};
  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    const SIZE frame = frame_size(inner, dpi, kStyle, 0);
    const SIZE borders = frame_size({0, 0}, dpi, kStyle, 0);
    EXPECT_EQ(frame.cx - borders.cx, MulDiv(380, static_cast<int>(dpi), 96));
    EXPECT_EQ(frame.cy - borders.cy, MulDiv(380, static_cast<int>(dpi), 96));
    EXPECT_GT(borders.cy, 0);  // at least the caption
  }
}

TEST(StartRect, CentresClampsToTheWorkAreaAndKeepsTheMinimum) {
  const RECT area{0, 40, 1920, 1080};  // a task bar at the top
  const RECT current{100, 200, 300, 400};
  struct Case {
    const char* name;
    SIZE frame, min;
    bool centred;
    RECT expected;
  } cases[] = {
      {"fits, centred", {1000, 600}, {400, 400}, true, {460, 260, 1460, 860}},
      {"fits, free keeps its corner", {1000, 600}, {400, 400}, false, {100, 200, 1100, 800}},
      {"larger than the area", {2200, 1400}, {400, 400}, true, {0, 40, 1920, 1080}},
      {"minimum larger than the area", {2200, 1400}, {2000, 1100}, true, {-40, 10, 1960, 1110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT got = start_rect(c.frame, c.min, area, current, c.centred);
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.bottom, c.expected.bottom);
  }
}

TEST_F(ShellWindowTest, OnlyTheShellsWindowsHaveItsState) {
  const auto shell_window = make(config.windows[1]);
  win32::UniqueWindow other(CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                            nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(state_of(shell_window.get()), nullptr);
  EXPECT_EQ(state_of(shell_window.get())->label, config.windows[1].label);
  EXPECT_EQ(state_of(other.get()), nullptr);
}

}  // namespace
}  // namespace velquor::platform::webview2
