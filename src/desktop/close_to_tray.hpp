#pragma once

#include <atomic>
#include <string_view>

namespace velquor::ports {
class WindowHost;
class Notifier;
}  // namespace velquor::ports
namespace velquor::windows {
class PopoutPool;
}

namespace velquor::desktop {

enum class CloseDecision { Allow, Prevent };

inline constexpr std::string_view kCloseNoticeTitle = "Velquor is still running";
inline constexpr std::string_view kCloseNoticeBody =
    "It stays in the system tray so price alerts can reach you. Left-click the tray icon or "
    "reopen from the Start menu to bring it back.";

// Turns every close request into hiding the window. A pooled window goes
// back to the pool; the first close of `main` in a run shows one notice.
//
// Order: the hide is asked for first, then the close is cancelled (by the
// answer), and only then is the notice handed to the notifier, which never
// waits for the notification service. Window operations and notifications
// are both only queued here, so nothing in the close handler waits on
// another process.
//
// Threads: close requests arrive on the main thread; the once-per-run notice
// is one atomic test-and-set all the same.
class CloseToTray {
 public:
  CloseToTray(ports::WindowHost& windows, ports::Notifier& notifier,
              windows::PopoutPool& pool, std::string_view app_name)
      : windows_(windows), notifier_(notifier), pool_(pool), app_name_(app_name) {}

  CloseDecision on_close_requested(std::string_view label);

 private:
  ports::WindowHost& windows_;
  ports::Notifier& notifier_;
  windows::PopoutPool& pool_;
  std::string_view app_name_;
  std::atomic<bool> notice_shown_{false};
};

}  // namespace velquor::desktop
