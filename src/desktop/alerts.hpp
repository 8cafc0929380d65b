#pragma once

#include <string>
#include <string_view>

#include "windows/page_scripts.hpp"

namespace velquor::platform {
class WindowHost;
class Notifier;
}  // namespace velquor::platform
namespace velquor::app {
class DebugLog;
}

namespace velquor::desktop {

// Brings main forward and navigates its page within the site. Any thread.
void nav_in_main(platform::WindowHost& windows, const windows::PageScripts& scripts,
                 std::string_view path);

// Site alerts shown as desktop notifications.
//
// Threads: show() runs on the caller's thread. The toast's click handler
// owns copies of everything it uses (the url and the site's scripts) and only
// touches the window host, which is safe from any thread; it may run long
// after show() returned, on another thread.
class Alerts {
 public:
  Alerts(platform::WindowHost& windows, platform::Notifier& notifier, const app::DebugLog& log,
         windows::PageScripts scripts, std::string sender_id, std::string app_name)
      : windows_(windows),
        notifier_(notifier),
        log_(log),
        scripts_(std::move(scripts)),
        sender_id_(std::move(sender_id)),
        app_name_(std::move(app_name)) {}

  // The toast first; when the system refuses it, one log line and a plain
  // notification with the same title and body.
  void show(std::string_view title, std::string_view body, std::string_view url);

 private:
  platform::WindowHost& windows_;
  platform::Notifier& notifier_;
  const app::DebugLog& log_;
  windows::PageScripts scripts_;
  std::string sender_id_;
  std::string app_name_;
};

}  // namespace velquor::desktop
