// Desktop notifications of pages, and listeners for their actions. The work
// is desktop::PageNotifications'.
#include "bridge/event_hub.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "bridge/page_resources.hpp"
#include "desktop/page_notifications.hpp"

namespace velquor::bridge {
namespace {

constexpr std::string_view kAnchor = "notifications";

// What a page did with notifications (scheduled and shown ones, channels,
// action types) is released with the page: one resource of the page stands
// for all of it.
void anchor(OperationCall& call, desktop::PageNotifications& notes) {
  const std::string& page = call.caller.window_label;
  if (!call.targets.resources.ids(page, kAnchor).empty()) return;
  call.targets.resources.add(page, kAnchor, nullptr, [&notes, page] { notes.release_page(page); });
}

Answer run(OperationCall& call) {
  desktop::PageNotifications* notes = call.targets.notifications;
  if (notes == nullptr) return std::unexpected(not_installed("notification"));
  anchor(call, *notes);
  return notes->call(call.name, call.caller.window_label, call.args);
}

// The one event of notifications: "action", {id, action, extra}.
Answer listen(OperationCall& call) {
  auto event = string_arg(call, "event");
  if (!event) return std::unexpected(event.error());
  if (*event != desktop::kNotificationActionEvent)
    return std::unexpected(bad_argument(call.name, "event", "unknown notification event for key"));
  return call.targets.events.listen(call.caller.window_label, Channel::Notification, *event);
}

// The permission query, the permission request and notify are granted a
// second time, by the permission for alerts.
constexpr std::string_view kAlerts = "allow-notification-alerts";
constexpr Operation kOperations[] = {
    {"notification.is_permission_granted", &run, {}, kAlerts},
    {"notification.request_permission", &run, {}, kAlerts},
    {"notification.notify", &run, {}, kAlerts},
    {"notification.permission_state", &run},
    {"notification.check_permissions", &run},
    {"notification.request_permissions", &run},
    {"notification.schedule", &run},
    {"notification.batch", &run},
    {"notification.cancel", &run},
    {"notification.cancel_all", &run},
    {"notification.pending", &run},
    {"notification.active", &run},
    {"notification.remove_active", &run},
    {"notification.remove_all_active", &run},
    {"notification.create_channel", &run},
    {"notification.delete_channel", &run},
    {"notification.list_channels", &run},
    {"notification.register_action_types", &run},
    {"notification.listen", &listen},
    {"notification.unlisten", &unlisten_listener},
};

}  // namespace

const Kind& notification_kind() {
  static const Kind kind{"notification", "allow-notifications", kOperations};
  return kind;
}

}  // namespace velquor::bridge
