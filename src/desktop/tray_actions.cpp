#include "desktop/tray_actions.hpp"

#include "platform/exit_request.hpp"
#include "platform/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::desktop {

namespace {

void show_main_and_run(platform::WindowHost& windows, std::string script) {
  windows::show_main(windows);
  if (windows.exists(windows::kMain)) windows::eval_in_main(windows, std::move(script));
}

}  // namespace

void on_tray_menu(std::string_view item_id, platform::WindowHost& windows,
                  const windows::PageScripts& scripts, platform::ExitRequest& exit) {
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

void on_tray_icon(const TrayIconEvent& event, platform::WindowHost& windows) {
  if (event.kind == TrayEventKind::Click && event.button == MouseButton::Left &&
      event.state == ButtonState::Released)
    windows::show_main(windows);
}

}  // namespace velquor::desktop
