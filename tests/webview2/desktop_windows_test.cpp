// The page operations' desktop on Windows against the system itself: facts
// and changes of real top-level windows, the monitors, the pointer, and the
// user's known folders. The web views' part is in web_views_test.cpp.

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/webview2/desktop_windows.hpp"
#include "platform/webview2/webview2_platform.hpp"
#include "platform/win32/known_directories.hpp"
#include "win32_test_support.hpp"
#include "ports/known_directories.hpp"

namespace velquor::platform::webview2 {
namespace {

using win32::to_utf8;
using win32::to_wide;

// The order counts: position i here also picks styles[i] in SetUp and windows[i] in of(). A label
// added here needs a style added there, or the loop reads past the end of that array.
const std::vector<std::string> kLabels{"main", "aux-1", "aux-2", "aux-3"};

// The shell's four windows, hidden, each with a style of its own.
class DesktopWindowsTest : public ::testing::Test {
 protected:
  // None of the styles has WS_VISIBLE, so every window starts hidden. A failed ASSERT here also
  // keeps the test body from running, so tests can use the handles without checking them again.
  void SetUp() override {
    // The styles decide the facts expected later: WS_OVERLAPPEDWINDOW brings the sizing frame and
    // both size boxes, the third has only a caption and a system menu, and WS_POPUP has none of
    // these.
    const DWORD styles[] = {WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                            WS_POPUP};
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
      windows.emplace_back(CreateWindowExW(0, L"STATIC", to_wide(kLabels[i]).c_str(), styles[i], 40, 50, 400,
                                           300, nullptr, nullptr, nullptr, nullptr));
      ASSERT_NE(windows.back().get(), nullptr);
    }
  }

  // An unknown label gives the handle of "main", not null. A Win32DesktopOps that relied on this
  // lookup alone to refuse a label would therefore change "main", which the tests can see.
  HWND of(std::string_view label) const {
    for (std::size_t i = 0; i < kLabels.size(); ++i)
      if (kLabels[i] == label) return windows[i].get();
    // A window the shell does not have: still a real one, which must not be
    // reached by a label outside the table.
    return windows[0].get();
  }

  // The lookup captures this and reads windows when called, so ops can be built before SetUp fills
  // the vector. It must not be called before then.
  Win32DesktopOps ops{kLabels, [this](std::string_view label) { return of(label); }, [] { return nullptr; }};
  std::vector<win32::UniqueWindow> windows;
};

TEST_F(DesktopWindowsTest, TheFactsOfAWindowAreTheSystemsOwn) {
  SetWindowTextW(of("main"), L"Velquor \u2014 \u00dcbersicht");
  auto facts = ops.window("main");
  ASSERT_TRUE(facts);
  // U+2014 becomes the bytes e2 80 94 and U+00DC becomes c3 9c. The literal is split after \x9c
  // because a hex escape takes every hex digit that follows, and "be" would be read as part of it.
  EXPECT_EQ(facts->title, "Velquor \xe2\x80\x94 \xc3\x9c" "bersicht");
  EXPECT_FALSE(facts->visible);
  EXPECT_FALSE(facts->focused);
  EXPECT_FALSE(facts->maximized);
  EXPECT_FALSE(facts->minimized);
  EXPECT_FALSE(facts->always_on_top);
  EXPECT_TRUE(facts->enabled);
  EXPECT_GE(facts->scale_factor, 1);

  RECT outer{};
  GetWindowRect(of("main"), &outer);
  EXPECT_EQ(facts->outer.x, outer.left);
  EXPECT_EQ(facts->outer.y, outer.top);
  EXPECT_EQ(facts->outer.width, outer.right - outer.left);
  EXPECT_EQ(facts->outer.height, outer.bottom - outer.top);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height. The
  // position on the screen has to come from ClientToScreen.
  RECT client{};
  GetClientRect(of("main"), &client);
  POINT origin{0, 0};
  ClientToScreen(of("main"), &origin);
  EXPECT_EQ(facts->inner.x, origin.x);
  EXPECT_EQ(facts->inner.y, origin.y);
  EXPECT_EQ(facts->inner.width, client.right);
  EXPECT_EQ(facts->inner.height, client.bottom);
  // The frame is outside the content.
  EXPECT_LT(facts->inner.width, facts->outer.width);
  ASSERT_TRUE(facts->monitor);
  EXPECT_GT(facts->monitor->geometry.width, 0);

  struct Case {
    std::string label;
    bool decorated, resizable, closable, maximizable, minimizable;
  };
  // Each row follows from the window's style: aux-2 keeps its caption and system menu, so it is
  // decorated and closable, but without a sizing frame or size boxes the other three are false.
  const Case cases[] = {
      {"aux-1", true, true, true, true, true},
      {"aux-2", true, false, true, false, false},
      {"aux-3", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto f = ops.window(c.label);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->decorated, c.decorated);
    EXPECT_EQ(f->resizable, c.resizable);
    EXPECT_EQ(f->closable, c.closable);
    EXPECT_EQ(f->maximizable, c.maximizable);
    EXPECT_EQ(f->minimizable, c.minimizable);
  }

  EnableWindow(of("aux-1"), FALSE);
  EXPECT_FALSE(ops.window("aux-1")->enabled);
  // Only the shell's table is reached, whatever window a label might find.
  for (const char* label : {"popup", "", "MAIN"}) {
    // The lookup would return the "main" window for all three names, so a refusal can only come
    // from checking the label itself. "MAIN" shows that the comparison respects case.
    EXPECT_FALSE(ops.window(label)) << label;
    EXPECT_FALSE(ops.toggle_maximize(label)) << label;
    EXPECT_FALSE(ops.set_always_on_top(label, true)) << label;
    EXPECT_FALSE(ops.webview_bounds(label)) << label;
    EXPECT_FALSE(ops.toggle_inspector(label)) << label;
  }
  // Had set_always_on_top let one of those labels through, the lookup would have made "main"
  // topmost.
  EXPECT_EQ(GetWindowLongPtrW(of("main"), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(DesktopWindowsTest, MaximiseAndAlwaysOnTopChangeTheWindowAndAHiddenOneStaysHidden) {
  // The second true shows that the flag can be set again after being cleared, not just once.
  for (bool on : {true, false, true}) {
    ASSERT_TRUE(ops.set_always_on_top("aux-2", on));
    EXPECT_EQ((GetWindowLongPtrW(of("aux-2"), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
    EXPECT_EQ(ops.window("aux-2")->always_on_top, on);
    EXPECT_FALSE(IsWindowVisible(of("aux-2")));
  }

  // A visible window is maximised and restored at once, which IsZoomed confirms. The hidden case
  // below can only be seen through the reported facts and show_command.
  ShowWindow(of("main"), SW_SHOW);
  ASSERT_TRUE(ops.toggle_maximize("main"));
  EXPECT_TRUE(IsZoomed(of("main")));
  EXPECT_TRUE(ops.window("main")->maximized);
  ASSERT_TRUE(ops.toggle_maximize("main"));
  EXPECT_FALSE(IsZoomed(of("main")));
  EXPECT_FALSE(ops.window("main")->maximized);

  // Hidden: kept for when the shell shows it, and used up then.
  ASSERT_TRUE(ops.toggle_maximize("aux-1"));
  EXPECT_FALSE(IsWindowVisible(of("aux-1")));
  EXPECT_TRUE(ops.window("aux-1")->maximized);
  // Reading the command consumes it: the first call gives SW_SHOWMAXIMIZED, the second falls back
  // to plain SW_SHOW.
  EXPECT_EQ(ops.show_command("aux-1"), SW_SHOWMAXIMIZED);
  EXPECT_EQ(ops.show_command("aux-1"), SW_SHOW);
  // Two toggles cancel out in the reported state, but still leave a command behind: SW_SHOWNORMAL,
  // not the SW_SHOW of a window with nothing pending.
  ASSERT_TRUE(ops.toggle_maximize("aux-1"));
  ASSERT_TRUE(ops.toggle_maximize("aux-1"));
  EXPECT_FALSE(ops.window("aux-1")->maximized);
  EXPECT_EQ(ops.show_command("aux-1"), SW_SHOWNORMAL);
}

TEST_F(DesktopWindowsTest, TheWindowHostShowsAWindowMaximisedWhileHiddenMaximised) {
  MainThreadJobs jobs;
  Win32WindowHost host(kLabels, jobs);
  // The host owns what it is given: a window of its own.
  HWND window = CreateWindowExW(0, L"STATIC", L"aux-3", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The handle stays raw because the host takes ownership. Holding it in a UniqueWindow as well
  // would destroy it twice.
  host.attach("aux-3", window);
  Win32DesktopOps hosted{kLabels, [&host](std::string_view label) { return host.window(label); },
                         [] { return nullptr; }};
  // The host needs this link to learn of the maximise kept while the window was hidden. The
  // dependence runs both ways, as hosted finds its windows through the host.
  host.set_desktop(&hosted);
  ASSERT_TRUE(hosted.toggle_maximize("aux-3"));
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_TRUE(host.apply("aux-3", ports::Show{}));
  // The window is awaited by pumping messages, so the test doesn't rely on apply having shown it
  // by the time it returns.
  ASSERT_TRUE(win32::testing::pump_until([&] { return IsWindowVisible(window) != FALSE; }));
  EXPECT_TRUE(IsZoomed(window));
  host.close_all();
}

TEST_F(DesktopWindowsTest, MonitorsAreTheSystemsAndThePointerOnlyWhileAShellWindowHasTheFocus) {
  const auto monitors = ops.monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(std::ranges::count_if(monitors, [](const auto& m) { return m.primary; }), 1);
  for (const auto& m : monitors) {
    SCOPED_TRACE(m.name);
    EXPECT_FALSE(m.name.empty());
    EXPECT_GT(m.geometry.width, 0);
    EXPECT_GT(m.geometry.height, 0);
    // The work area is the monitor less the task bar and similar bars, so it can't start further
    // left or be wider than the monitor.
    EXPECT_GE(m.work_area.x, m.geometry.x);
    EXPECT_LE(m.work_area.width, m.geometry.width);
    EXPECT_GE(m.scale_factor, 1);
  }

  // Every shell window hidden: nothing, whatever has the focus.
  EXPECT_FALSE(ops.cursor_position());
  // Another program's window (here: one outside the table) in front.
  win32::UniqueWindow other(CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                            100, nullptr, nullptr, nullptr, nullptr));
  SetForegroundWindow(other.get());
  // The result is ignored on purpose: with every shell window hidden, no position is expected
  // whether or not the other window reaches the front.
  win32::testing::pump_until([&] { return GetForegroundWindow() == other.get(); }, std::chrono::seconds(2));
  EXPECT_FALSE(ops.cursor_position());

  ShowWindow(of("aux-1"), SW_SHOW);
  SetForegroundWindow(of("aux-1"));
  // Here the wait is asserted, since the checks below mean nothing unless aux-1 really is in
  // front.
  ASSERT_TRUE(win32::testing::pump_until([&] { return GetForegroundWindow() == of("aux-1"); },
                                         std::chrono::seconds(5)));
  EXPECT_TRUE(ops.window("aux-1")->focused);
  POINT now{};
  ASSERT_TRUE(GetCursorPos(&now));
  const auto cursor = ops.cursor_position();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, now.x);
  EXPECT_EQ(cursor->y, now.y);

  ShowWindow(of("aux-1"), SW_HIDE);
  EXPECT_FALSE(ops.cursor_position());
}

// The shell allocates the path and the caller frees it, which is harmless for null. On failure the
// text is empty, which the loop over the cases rejects before comparing.
std::string known(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)));
  std::string text = path != nullptr ? to_utf8(path) : "";
  CoTaskMemFree(path);
  return text;
}

TEST(KnownDirectoriesTest, EachDirectoryIsTheSystemsKnownFolderInUtf8) {
  win32::Win32KnownDirectories directories("ai.velquor.desktop");
  using ports::KnownDirectory;
  struct Case {
    KnownDirectory directory;
    std::string expected;
  };
  // Cache comes from the local folder, while Config and Data share the roaming one. The App
  // variants append the identifier given to the constructor, so AppCache is local plus
  // "\ai.velquor.desktop".
  const std::string local = known(FOLDERID_LocalAppData);
  const std::string roaming = known(FOLDERID_RoamingAppData);
  const Case cases[] = {
      {KnownDirectory::Home, known(FOLDERID_Profile)},
      {KnownDirectory::Desktop, known(FOLDERID_Desktop)},
      {KnownDirectory::Documents, known(FOLDERID_Documents)},
      {KnownDirectory::Downloads, known(FOLDERID_Downloads)},
      {KnownDirectory::Pictures, known(FOLDERID_Pictures)},
      {KnownDirectory::Music, known(FOLDERID_Music)},
      {KnownDirectory::Videos, known(FOLDERID_Videos)},
      {KnownDirectory::Public, known(FOLDERID_Public)},
      {KnownDirectory::Templates, known(FOLDERID_Templates)},
      {KnownDirectory::Cache, local},
      {KnownDirectory::Config, roaming},
      {KnownDirectory::Data, roaming},
      {KnownDirectory::AppCache, local + "\\ai.velquor.desktop"},
      {KnownDirectory::AppConfig, roaming + "\\ai.velquor.desktop"},
      {KnownDirectory::AppData, roaming + "\\ai.velquor.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.directory));
    ASSERT_FALSE(c.expected.empty());
    // A missing directory shows up as "(none)" in the failure message instead of an empty optional
    // being dereferenced.
    EXPECT_EQ(directories.path(c.directory).value_or("(none)"), c.expected);
  }

  // The temporary folder follows TMP on every call, without its closing
  // backslash, and a name outside ASCII arrives as UTF-8.
  wchar_t saved[MAX_PATH] = L"";
  // A return of 0 means there is no value to put back, and TMP is then removed at the end.
  const bool had = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH) > 0;
  const std::wstring folder = L"C:\\users\\\u00fcber t\u00e9mp\\\u65e5\u672c";
  SetEnvironmentVariableW(L"TMP", (folder + L"\\").c_str());
  // The split after \xbc keeps the "b" of "ber" out of the hex escape. No split is needed after
  // \xa9, because "m" is not a hex digit.
  const std::string expected = "C:\\users\\\xc3\xbc" "ber t\xc3\xa9mp\\\xe6\x97\xa5\xe6\x9c\xac";
  EXPECT_EQ(directories.path(KnownDirectory::Temp).value_or("(none)"), expected);
  EXPECT_EQ(directories.path(KnownDirectory::AppLog).value_or("(none)"), expected);
  // TMP belongs to the whole process, so later tests would see the made-up folder without this.
  // The checks above are EXPECT, not ASSERT, so a mismatch still reaches this line.
  SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);
}

}  // namespace
}  // namespace velquor::platform::webview2
