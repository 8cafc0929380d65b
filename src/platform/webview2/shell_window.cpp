/*
 * Creates the shell's top-level windows and answers their messages. make_shell_window() passes a
 * WindowState to CreateWindowExW; window_procedure() stores it in the window's user data at
 * WM_NCCREATE, reads it back for later messages and deletes it at WM_NCDESTROY. frame_size() turns
 * logical client sizes into outer pixels, both for the first placement through start_rect() and
 * for the minimum size while the user resizes. show_at_start() comes last, on a window already
 * made and placed.
 */
#include "platform/webview2/shell_window.hpp"

#include <algorithm>

#include "app/shell.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {
namespace {

constexpr const wchar_t* kWindowClass = L"VelquorShellWindow";
// Has no WS_VISIBLE, so the window can be moved and sized to its final place before anyone sees
// it.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null before WM_NCCREATE and again after WM_NCDESTROY; such messages go straight to
  // DefWindowProcW.
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state != nullptr) {
    // Noted ahead of the switch, so that a press counts even when its message is handled and
    // returns there.
    if (is_user_press(message, wparam)) state->input.note();
    switch (message) {
      case WM_SIZE:
        if (state->on_size) state->on_size();
        return 0;
      case WM_COMMAND:
        if (state->on_command && state->on_command(window, wparam, lparam)) return 0;
        break;
      case WM_GETMINMAXINFO: {
        // Asked before WM_NCCREATE too, when the state is not there yet.
        const SIZE least = frame_size(state->min_inner, GetDpiForWindow(window),
                                      static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                                      static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // Only ever raises the limit: where the system's own minimum is larger, it stays.
        info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, least.cx);
        info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, least.cy);
        return 0;
      }
      case WM_DPICHANGED: {
        // The system's suggestion keeps the client area's logical size.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // Resizing sends WM_SIZE to this same procedure, so on_size runs for the new size too. The
        // flags leave stacking order and focus as they are.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_CLOSE:
        // Returning 0 keeps the window open. Otherwise, or without a shell, the message falls
        // through to DefWindowProcW, which destroys the window.
        if (state->shell != nullptr &&
            state->shell->on_close_requested(state->label) == app::CloseDecision::Prevent)
          return 0;
        break;
      case WM_NCDESTROY:
        // The last message a window gets. The pointer is cleared before the delete, so that
        // state_of() cannot hand out a deleted state.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete state;
        break;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void register_class() {
  // The static's initialiser runs once, so later windows reuse the class. If registration failed,
  // CreateWindowExW fails in turn and make_shell_window() returns null.
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's own icon (resource 1 of velquor.rc), at the sizes the
    // title bar and the task switcher ask for.
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

WindowState* state_of(HWND window) {
  // Another window's user data may hold anything, so it is read as a WindowState only when the
  // window runs this file's procedure.
  if (window == nullptr || GetWindowLongPtrW(window, GWLP_WNDPROC) !=
                               reinterpret_cast<LONG_PTR>(&window_procedure))
    return nullptr;
  return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

SIZE frame_size(base::Size inner, UINT dpi, DWORD style, DWORD ex_style) {
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  // Logical to physical pixels: 800 at 144 dpi is 800 * 144 / 96 = 1200. The frame's borders and
  // title are added afterwards, at the same DPI.
  RECT frame{0, 0, MulDiv(inner.width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(inner.height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  // The adjustment moves left and top below zero, so the outer size is the difference of the
  // edges, not right and bottom alone.
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

RECT start_rect(SIZE frame, SIZE min_frame, RECT work_area, RECT current, bool centred) {
  const LONG area_width = work_area.right - work_area.left;
  const LONG area_height = work_area.bottom - work_area.top;
  // The minimum is applied last and wins over the work area: a frame of 1200 in an area of 1000 is
  // cut to 1000, but a minimum of 1100 raises it to 1100.
  const LONG width = std::max(std::min(frame.cx, area_width), min_frame.cx);
  const LONG height = std::max(std::min(frame.cy, area_height), min_frame.cy);
  LONG left = current.left;
  LONG top = current.top;
  if (centred) {
    // The area's own origin counts, since a second monitor may begin at 1920: a width of 1200 in
    // an area 1920 wide gives 1920 + 360 = 2280.
    left = work_area.left + (area_width - width) / 2;
    top = work_area.top + (area_height - height) / 2;
  }
  return RECT{left, top, left + width, top + height};
}

HWND make_shell_window(const base::WindowConfig& row, std::unique_ptr<WindowState> state) {
  register_class();
  // Set before the window exists, because messages sent during creation already read it.
  state->min_inner = row.min_inner;
  WindowState* owned = state.get();
  // Made at the system's default place first: its DPI is known only once
  // it is on a monitor.
  HWND window = CreateWindowExW(kExStyle, kWindowClass, win32::to_wide(row.title).c_str(), kStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), owned);
  if (window == nullptr) return nullptr;
  state.release();  // WM_NCDESTROY deletes it
  const UINT dpi = GetDpiForWindow(window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT current{};
  GetWindowRect(window, &current);
  const RECT place = start_rect(frame_size(row.inner, dpi, kStyle, kExStyle),
                                frame_size(row.min_inner, dpi, kStyle, kExStyle), monitor.rcWork, current,
                                row.placement == base::Placement::Centred);
  SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return window;
}

void show_at_start(HWND window, const base::WindowConfig& row) {
  if (row.visibility != base::Visibility::Visible) return;
  ShowWindow(window, row.start_state == base::StartState::Maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
}

}  // namespace velquor::platform::webview2
