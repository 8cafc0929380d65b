/*
 * Turns presses of the global shortcuts into scripts run in the main window, chosen by the
 * shortcut's place in kShortcuts.
 */
#include "desktop/shortcut_actions.hpp"

#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::desktop {

void on_shortcut(const Shortcut& shortcut, KeyState state, ports::WindowHost& windows) {
  if (state == KeyState::Released) return;

  if (shortcut == kShortcuts[0]) {
    windows::show_main(windows);
    if (windows.exists(windows::kMain))
      windows::eval_in_main(windows, windows::PageScripts::focus_symbol_field());
    return;
  }
  // Place 0 is the symbol field's, so workspace index 2 is matched by kShortcuts[3], which is
  // Digit3.
  for (int index = 0; index < 4; ++index) {
    if (shortcut == kShortcuts[static_cast<std::size_t>(index) + 1]) {
      if (windows.exists(windows::kMain))
        windows::eval_in_main(windows, windows::PageScripts::open_workspace(index));
      return;
    }
  }
}

}  // namespace velquor::desktop
