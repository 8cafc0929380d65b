#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/config.hpp"
#include "platform/webview2/user_input.hpp"

namespace velquor::app {
class Shell;
}

namespace velquor::platform::webview2 {

// What one of the shell's top-level windows keeps for its messages: its
// size goes to its view, a close is the shell's to decide, a command is its
// menu bar's, its minimum size is the table's, and the user's presses are
// the window's gestures.
struct WindowState {
  std::string label;
  app::Shell* shell = nullptr;
  std::function<void()> on_size;
  // A command of the window's menu bar, if it has one; true when handled.
  std::function<bool(HWND window, WPARAM wparam, LPARAM lparam)> on_command = {};
  // The smallest client area, in logical pixels (96 per inch).
  base::Size min_inner{};
  RecentInput input{};
};

// The state of a window made by make_shell_window; null for any other.
WindowState* state_of(HWND window);

// The outer size of a window with `style` and `ex_style` whose client area
// is `inner` logical pixels, at `dpi` dots per inch (96 is 100 %).
SIZE frame_size(base::Size inner, UINT dpi, DWORD style, DWORD ex_style);

// Where a window of `frame` size goes: centred in `work_area` when
// `centred`, else at `current`'s corner; never larger than the work area,
// nor smaller than `min_frame`.
RECT start_rect(SIZE frame, SIZE min_frame, RECT work_area, RECT current, bool centred);

// Makes one of the shell's top-level windows from its row of the window
// table, hidden: its client area is the row's inner size at the DPI of the
// monitor it is on, centred on that monitor's work area when the row says
// so, and it cannot be made smaller than the row's minimum inner size
// (WM_GETMINMAXINFO, in the window's DPI). A move to a monitor of another
// DPI takes the size the system suggests, so that the page keeps its
// logical size. The window owns `state`. Null when the window cannot be
// made.
HWND make_shell_window(const base::WindowConfig& row, std::unique_ptr<WindowState> state);

// Shows a window made visible at start: maximised when the row says so,
// with its made size and place as the ones it restores to.
void show_at_start(HWND window, const base::WindowConfig& row);

}  // namespace velquor::platform::webview2
