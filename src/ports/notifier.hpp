#pragma once

#include <functional>
#include <string>

namespace velquor::ports {

// A title-and-body notification with no actions: the close notice and the
// fallback for alerts.
struct PlainNotification {
  std::string app_name;
  std::string title;
  std::string body;
};

enum class ToastDuration { Short, Long };

// An alert that leads back into the shell when clicked.
struct Toast {
  std::string sender_id;  // the application identifier
  std::string app_name;
  std::string title;
  std::string body;
  ToastDuration duration = ToastDuration::Long;
};

// How the system answered a toast. Refused covers every way it can say no:
// no service, no support for clickable notifications, an error, or no answer
// within the notifier's deadline.
enum class ToastOutcome { Shown, Refused };

// Desktop notifications, asynchronous: nothing here waits for the system.
//
// Threads: both calls may be made from any thread and return at once, having
// only handed the notification over. Notifications are presented in the
// order they were handed over, plain and toasts alike. Texts are shown as
// given: whatever the system would read as markup is escaped by the
// notifier.
//
// A toast's outcome is reported exactly once, on any thread, possibly before
// show_toast() has returned. Refused means nothing of the toast stays on the
// screen, so the caller may show the alert another way without showing it
// twice. The click handler may run on any thread, at any later time while
// the notifier still remembers the toast; it must only use operations that
// are safe from any thread.
class Notifier {
 public:
  virtual ~Notifier() = default;

  using ClickHandler = std::function<void()>;
  using OutcomeHandler = std::function<void(ToastOutcome)>;

  // A failure to show it is not reported.
  virtual void show_plain(const PlainNotification& note) = 0;

  // On Shown the click handler is kept until the toast is clicked, closed,
  // or forgotten a while after it expired; on Refused it is dropped.
  virtual void show_toast(const Toast& toast, ClickHandler on_click,
                          OutcomeHandler on_outcome) = 0;
};

}  // namespace velquor::ports
