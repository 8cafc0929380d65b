#include "desktop/alerts.hpp"

#include "app/debug_log.hpp"
#include "platform/notifier.hpp"
#include "platform/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"

namespace velquor::desktop {

void nav_in_main(platform::WindowHost& windows, const windows::PageScripts& scripts,
                 std::string_view path) {
  windows::show_main(windows);
  if (!windows.exists(windows::kMain)) return;
  windows::eval_in_main(windows, scripts.mx_nav(path));
}

void Alerts::show(std::string_view title, std::string_view body, std::string_view url) {
  platform::Toast toast{
      .sender_id = sender_id_,
      .app_name = app_name_,
      .title = std::string(title),
      .body = std::string(body),
      .duration = platform::ToastDuration::Long,
  };
  platform::WindowHost* windows = &windows_;
  auto on_click = [windows, scripts = scripts_, url = std::string(url)] {
    if (url.empty())
      windows::show_main(*windows);
    else
      nav_in_main(*windows, scripts, url);
  };
  if (notifier_.show_toast(toast, std::move(on_click))) return;

  log_.write(app::log_text::kToastFallback);
  notifier_.show_plain(platform::PlainNotification{app_name_, std::string(title), std::string(body)});
}

}  // namespace velquor::desktop
