/*
 * Turns each of the three kinds of notification into one NotificationRequest, setting what that
 * kind decides and leaving the other fields at the struct's defaults.
 */
#include "desktop/notification_request.hpp"

namespace velquor::desktop {

NotificationRequest notification_request(const ports::Toast& toast) {
  return NotificationRequest{
      .app_name = toast.app_name,
      .summary = toast.title,
      .body = toast.body,
      .actions = {{"default", "Open"}},
      .desktop_entry = toast.sender_id,
      .expire_timeout_ms = toast.duration == ports::ToastDuration::Long
                               ? kLongToastMs
                               : NotificationRequest::kServerDefault,
      .urgency = std::nullopt,
  };
}

NotificationRequest notification_request(const ports::PlainNotification& note,
                                         std::string_view desktop_entry) {
  NotificationRequest request;
  request.app_name = note.app_name;
  request.summary = note.title;
  request.body = note.body;
  request.desktop_entry = std::string(desktop_entry);
  return request;
}

NotificationRequest notification_request(const ports::PageNote& note,
                                         std::string_view desktop_entry) {
  // Going through the plain overload leaves the expiry at kServerDefault and the action list
  // empty, so the buttons below start from nothing.
  NotificationRequest request =
      notification_request(ports::PlainNotification{note.app_name, note.title, note.body}, desktop_entry);
  // Low gives 0, Critical 2 and anything else 1, so a page's note states its urgency where the
  // other two overloads leave it to the service.
  request.urgency = note.urgency == ports::NoteUrgency::Low        ? 0
                    : note.urgency == ports::NoteUrgency::Critical ? 2
                                                                   : 1;
  request.suppress_sound = note.silent;
  // The order is kept, and no "default" action is added here: the note has to bring its own, as
  // PageNotifications::show_now does.
  for (const auto& [id, label] : note.actions) request.actions.push_back({id, label});
  return request;
}

}  // namespace velquor::desktop
