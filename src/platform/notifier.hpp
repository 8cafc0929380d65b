#pragma once

#include <functional>
#include <string>

namespace velquor::platform {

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

enum class NotifyError { ServiceUnavailable, Refused, CallFailed };

// Desktop notifications.
//
// Threads: both calls may be made from any thread and return once the
// notification has been handed to the system. The toast's click handler may
// later run on any thread, any number of seconds later; it must only use
// operations that are safe from any thread.
class Notifier {
 public:
  virtual ~Notifier() = default;

  using ClickHandler = std::function<void()>;

  virtual bool show_plain(const PlainNotification& note) = 0;

  // Returns false when the system refuses the toast (no service, no support
  // for actions, or the call failed). The caller then falls back to a plain
  // notification. On success the handler is kept until the toast is clicked
  // or dismissed.
  virtual bool show_toast(const Toast& toast, ClickHandler on_click) = 0;
};

}  // namespace velquor::platform
