/*
 * Carries out the shell's tray menu choices and icon clicks, mostly by bringing main forward; an
 * item name it does not know does nothing.
 */
#include "desktop/tray_actions.hpp"

#include "ports/exit_request.hpp"
#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::desktop {

namespace {

// Main is shown before the check, and the script is skipped if there is still no main window to
// run it in.
void show_main_and_run(ports::WindowHost& windows, std::string script) {
  windows::show_main(windows);
  if (windows.exists(windows::kMain)) windows::eval_in_main(windows, std::move(script));
}

}  // namespace

void on_tray_menu(std::string_view item_id, ports::WindowHost& windows,
                  const windows::PageScripts& scripts, ports::ExitRequest& exit) {
  if (item_id == "open") {
    windows::show_main(windows);
  } else if (item_id == "scanners") {
    show_main_and_run(windows, scripts.go_scanner());
  } else if (item_id == "news") {
    show_main_and_run(windows, scripts.go_news());
  } else if (item_id == "quit") {
    exit.request_exit(0);
  }
}

void on_tray_icon(const ports::TrayIconEvent& event, ports::WindowHost& windows) {
  // Only the release of the left button acts, so a press and its release do not both call
  // show_main.
  if (event.kind == ports::TrayEventKind::Click && event.button == ports::MouseButton::Left &&
      event.state == ports::ButtonState::Released)
    windows::show_main(windows);
}

}  // namespace velquor::desktop
