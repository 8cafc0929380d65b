/*
 * Answers questions about the shell's windows from live system calls and carries out changes to
 * them. Operations on a window start at find(), which turns a label into a handle only if the
 * label was given at construction and the window still exists; otherwise they answer empty or
 * false, or do nothing. The web view operations then also need the object views_ returns, which
 * may be null. The state that changes here is show_as_: toggle_maximize() writes it for a hidden
 * window, window() reports from it, and show_command() uses it up.
 */
#include "platform/webview2/desktop_windows.hpp"

#include <algorithm>
#include <cmath>

#include "platform/webview2/page_bridge.hpp"
#include "platform/webview2/web_views.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {
namespace {

ports::Rect rect_of(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// 120 DPI is 1.25 and gives 1, while 144 DPI is 1.5 and gives 2, as lround takes halves away from
// zero. Below 48 DPI the result would be 0, which is raised to 1.
int scale_of(UINT dpi) { return std::max(1, static_cast<int>(std::lround(dpi / 96.0))); }

// GetDpiForMonitor lives in shcore.dll, which the program does not link:
// it is found once, from the system folder only.
UINT monitor_dpi(HMONITOR monitor) {
  using Function = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // The lookup runs on the first call only, and its result, null included, is kept. The library is
  // not freed, because the pointer into it stays in use. Without the function each monitor counts
  // as 96 DPI, a scale of 1.
  static const Function get_dpi = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
  }();
  UINT x = 96, y = 96;
  if (get_dpi == nullptr || FAILED(get_dpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) return 96;
  return x;
}

ports::Monitor monitor_of(HMONITOR handle) {
  ports::Monitor m;
  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW that it was given the larger structure, the one with the device
  // name; the call fails if it is not set.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return m;
  m.name = win32::to_utf8(info.szDevice);
  m.geometry = rect_of(info.rcMonitor);
  m.work_area = rect_of(info.rcWork);
  m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  m.scale_factor = scale_of(monitor_dpi(handle));
  return m;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM all) {
  reinterpret_cast<std::vector<ports::Monitor>*>(all)->push_back(monitor_of(monitor));
  // TRUE keeps the enumeration going to the next monitor.
  return TRUE;
}

}  // namespace

ports::Theme application_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  // A value that is missing or not a DWORD makes the call fail and counts as light. On input size
  // is the room in light, so it must be set beforehand.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return ports::Theme::Light;
  return light == 0 ? ports::Theme::Dark : ports::Theme::Light;
}

Win32DesktopOps::Win32DesktopOps(std::vector<std::string> labels, WindowOf window_of, ViewsNow views)
    : labels_(std::move(labels)), window_of_(std::move(window_of)), views_(std::move(views)) {}

HWND Win32DesktopOps::find(std::string_view label) const {
  if (std::ranges::find(labels_, label) == labels_.end()) return nullptr;
  HWND window = window_of_(label);
  return window != nullptr && IsWindow(window) ? window : nullptr;
}

std::optional<int> Win32DesktopOps::kept(std::string_view label) const {
  for (const auto& [known, command] : show_as_)
    if (known == label) return command;
  return std::nullopt;
}

std::optional<ports::WindowFacts> Win32DesktopOps::window(std::string_view label) const {
  HWND window = find(label);
  if (window == nullptr) return std::nullopt;
  ports::WindowFacts facts;
  // GetWindowTextW also writes a terminator, hence the extra character. Its return value leaves
  // the terminator out and trims the string: the title "Abc" gets room for 4 and ends up with 3.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  facts.title = win32::to_utf8(title);
  facts.theme = application_theme();
  facts.scale_factor = scale_of(GetDpiForWindow(window));
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.focused = facts.visible && GetForegroundWindow() == window;
  facts.minimized = IsIconic(window) != FALSE;
  // A toggle made while the window is hidden has not reached the system, so IsZoomed would still
  // give the old state. The kept command therefore wins until the window is shown.
  const std::optional<int> later = facts.visible ? std::nullopt : kept(label);
  facts.maximized = later ? *later == SW_SHOWMAXIMIZED : IsZoomed(window) != FALSE;
  // WS_CAPTION is made of two bits, one of them WS_BORDER. Comparing with the whole mask keeps a
  // window that has only a border from counting as decorated.
  facts.decorated = (style & WS_CAPTION) == WS_CAPTION;
  facts.resizable = (style & WS_THICKFRAME) != 0;
  facts.closable = (style & WS_SYSMENU) != 0;
  facts.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  facts.minimizable = (style & WS_MINIMIZEBOX) != 0;
  facts.always_on_top = (extended & WS_EX_TOPMOST) != 0;
  facts.enabled = IsWindowEnabled(window) != FALSE;
  RECT outer{};
  GetWindowRect(window, &outer);
  facts.outer = rect_of(outer);
  RECT client{};
  GetClientRect(window, &client);
  // GetClientRect always puts the top left corner at 0,0, so the position on the screen has to
  // come from mapping that point.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  facts.inner = {origin.x, origin.y, client.right - client.left, client.bottom - client.top};
  if (HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) {
    facts.monitor = monitor_of(monitor);
    // Fullscreen: no frame, and the whole of its monitor.
    const ports::Rect& screen = facts.monitor->geometry;
    facts.fullscreen = !facts.decorated && facts.outer.x == screen.x && facts.outer.y == screen.y &&
                       facts.outer.width == screen.width && facts.outer.height == screen.height;
  }
  return facts;
}

std::vector<ports::Monitor> Win32DesktopOps::monitors() const {
  std::vector<ports::Monitor> all;
  // The callbacks run before EnumDisplayMonitors returns, so passing the address of the local
  // vector is enough.
  EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&all));
  return all;
}

// Only while the user works in one of the shell's windows: a hidden or
// background shell has no business following the pointer over the desktop.
std::optional<ports::Point> Win32DesktopOps::cursor_position() const {
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr || !IsWindowVisible(foreground)) return std::nullopt;
  // A label without a window yields null, which cannot match because foreground is known to be
  // non-null here.
  const bool ours = std::ranges::any_of(labels_, [&](const std::string& label) { return find(label) == foreground; });
  if (!ours) return std::nullopt;
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return ports::Point{point.x, point.y};
}

bool Win32DesktopOps::toggle_maximize(std::string_view label) {
  HWND window = find(label);
  if (window == nullptr) return false;
  if (IsWindowVisible(window)) {
    ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
    return true;
  }
  // ShowWindow with either command would make the hidden window visible, so only the wish is
  // noted. Starting from a restored window, the first toggle keeps SW_SHOWMAXIMIZED; the second
  // reads that back and keeps SW_SHOWNORMAL. The old entry is erased first, so a label has at most
  // one.
  const std::optional<int> later = kept(label);
  const bool maximized = later ? *later == SW_SHOWMAXIMIZED : IsZoomed(window) != FALSE;
  std::erase_if(show_as_, [label](const auto& entry) { return entry.first == label; });
  show_as_.emplace_back(std::string(label), maximized ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  return true;
}

int Win32DesktopOps::show_command(std::string_view label) {
  // Read before the entry is erased: a second call without a toggle in between gives SW_SHOW.
  const std::optional<int> later = kept(label);
  std::erase_if(show_as_, [label](const auto& entry) { return entry.first == label; });
  return later.value_or(SW_SHOW);
}

bool Win32DesktopOps::set_always_on_top(std::string_view label, bool on) {
  HWND window = find(label);
  if (window == nullptr) return false;
  // The flags make the system ignore the four zeros, so only the stacking order changes and the
  // window is not activated.
  SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return true;
}

std::optional<ports::Rect> Win32DesktopOps::webview_bounds(std::string_view label) const {
  if (find(label) == nullptr) return std::nullopt;
  WebViews* views = views_();
  if (views == nullptr) return std::nullopt;
  const std::optional<RECT> bounds = views->bounds(label);
  if (!bounds) return std::nullopt;
  return rect_of(*bounds);
}

std::optional<bool> Win32DesktopOps::toggle_inspector(std::string_view label) {
  if (find(label) == nullptr) return std::nullopt;
  WebViews* views = views_();
  if (views == nullptr || !views->ready(label)) return std::nullopt;
  return views->open_inspector(label);
}

void Win32DesktopOps::push(std::string_view label, std::string_view message_json) {
  if (find(label) == nullptr) return;
  if (WebViews* views = views_()) views->post_message(label, page_event_text(message_json));
}

}  // namespace velquor::platform::webview2
