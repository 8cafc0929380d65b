// The shell's top-level windows as the system makes them: the sizes and
// places of the window table, and the minimum sizes the system enforces.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/config.hpp"
#include "platform/webview2/shell_window.hpp"
#include "platform/win32/handles.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::webview2 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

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

// Each row of the table: the client area is the row's inner size wherever
// the window fits the work area (the test display is 1024 x 768, smaller
// than the main window), never below the row's minimum, and the main
// window is centred.
TEST_F(ShellWindowTest, EachWindowStartsAtItsRowsSizeAndPlace) {
  for (const base::WindowConfig& row : config.windows) {
    SCOPED_TRACE(row.label);
    const auto window = make(row);
    ASSERT_NE(window.get(), nullptr);
    EXPECT_FALSE(IsWindowVisible(window.get()));
    ASSERT_EQ(GetDpiForWindow(window.get()), 96u) << "the test display runs at 100 %";
    const RECT area = work_area_of(window.get());
    const SIZE frame = frame_size(row.inner, 96, kStyle, 0);
    const SIZE client = client_of(window.get());
    if (frame.cx <= area.right - area.left) {
      EXPECT_EQ(client.cx, row.inner.width);
    } else {
      EXPECT_LT(client.cx, row.inner.width);
    }
    if (frame.cy <= area.bottom - area.top) {
      EXPECT_EQ(client.cy, row.inner.height);
    } else {
      EXPECT_LT(client.cy, row.inner.height);
    }
    EXPECT_GE(client.cx, row.min_inner.width);
    EXPECT_GE(client.cy, row.min_inner.height);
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
  for (const base::WindowConfig& row : config.windows) {
    SCOPED_TRACE(row.label);
    const auto window = make(row);
    ASSERT_NE(window.get(), nullptr);
    MINMAXINFO info{};
    SendMessageW(window.get(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const SIZE least = frame_size(row.min_inner, 96, kStyle, 0);
    EXPECT_EQ(info.ptMinTrackSize.x, least.cx);
    EXPECT_EQ(info.ptMinTrackSize.y, least.cy);

    SetWindowPos(window.get(), nullptr, 0, 0, 50, 40, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    const SIZE client = client_of(window.get());
    EXPECT_EQ(client.cx, row.min_inner.width);
    EXPECT_EQ(client.cy, row.min_inner.height);
  }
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
