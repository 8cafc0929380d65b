#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/diagnostics.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::ports {
class WindowHost;
class Notifier;
}  // namespace velquor::ports
namespace velquor::base {
class DebugLog;
}

namespace velquor::desktop {

// Brings main forward and navigates its page within the site. Any thread.
void nav_in_main(ports::WindowHost& windows, const windows::PageScripts& scripts,
                 std::string_view path);

// Writes one diagnostic line for the person running the shell, outside the
// debug log (whose lines are a fixed list).
// The default is base::diagnose.
using DiagnosticSink = std::function<void(std::string_view)>;

inline constexpr std::string_view kAlertDroppedLine =
    "alert queue full; the oldest waiting alert was dropped";

// Site alerts shown as desktop notifications, one after another.
//
// Each alert is tried as a toast first; when the notifier reports the toast
// refused, one debug-log line is written and a plain notification with the
// same title and body is handed over. An alert is only handed to the
// notifier once the one before it has its outcome, so alerts reach the
// screen in the order they were raised, and a refused toast's plain
// notification comes before the next alert. Meanwhile alerts wait in a
// queue of `capacity`; when it is full the oldest waiting alert is dropped,
// with one diagnostic line, so a page's mx_toast is always answered at once
// and memory stays bounded while the notification service hangs.
//
// Threads: show() from any thread; it never waits for the notifier. Outcomes
// may arrive on any thread, also from inside the notifier call. A toast's
// click handler owns copies of everything it uses (the url and the site's
// scripts) and only touches the window host, which is safe from any thread;
// it may run long after show() returned, on another thread. Outcomes that
// arrive after the Alerts object is gone are ignored.
class Alerts {
 public:
  static constexpr std::size_t kDefaultCapacity = 128;

  Alerts(ports::WindowHost& windows, ports::Notifier& notifier, const base::DebugLog& log,
         windows::PageScripts scripts, std::string sender_id, std::string app_name,
         std::size_t capacity = kDefaultCapacity, DiagnosticSink diagnostics = base::diagnose);
  ~Alerts();
  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;

  // Queues the alert and returns.
  void show(std::string_view title, std::string_view body, std::string_view url);

  // Alerts raised but not yet handed over (the one waiting for its outcome
  // not counted).
  std::size_t waiting() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velquor::desktop
