#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/notifier.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::desktop {

// One action of a notification: an id the service reports back when it is
// invoked, and the label it may show.
struct NotificationAction {
  std::string id;
  std::string label;
  bool operator==(const NotificationAction&) const = default;
};

// A desktop notification exactly as it is to be sent, decided here so that
// a notifier only serialises it. The action "default" makes the whole
// notification clickable.
struct NotificationRequest {
  std::string app_name;
  std::string summary;
  std::string body;  // plain text; a notifier escapes it where the service reads markup
  std::vector<NotificationAction> actions;
  // The application whose desktop entry the service names the sender by;
  // empty for none.
  std::string desktop_entry;
  // How long the notification stays up, in milliseconds; kServerDefault
  // leaves it to the service.
  int expire_timeout_ms = -1;
  // 0 low, 1 normal, 2 critical; none leaves it to the service.
  std::optional<std::uint8_t> urgency;
  // Asks the service to play no sound.
  bool suppress_sound = false;

  static constexpr int kServerDefault = -1;
  bool operator==(const NotificationRequest&) const = default;
};

// A long toast stays 25 s on the screen; a short one as long as the service
// keeps its notifications by default.
inline constexpr int kLongToastMs = 25000;

// The clickable alert: the default action, the sender's desktop entry and
// the expiry that goes with the toast's duration.
NotificationRequest notification_request(const ports::Toast& toast);

// The plain notification: no actions, the service's own expiry.
NotificationRequest notification_request(const ports::PlainNotification& note,
                                         std::string_view desktop_entry);

// A page's notification: its own buttons as actions, its urgency, silence
// when it asks for it, the service's own expiry.
NotificationRequest notification_request(const ports::PageNote& note,
                                         std::string_view desktop_entry);

}  // namespace velquor::desktop
