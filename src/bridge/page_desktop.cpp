/*
 * Builds the images, menus, tray icons and notifications of pages on one shared handle issuer and
 * connects them to the event hub. What the platform reports enters through the menus or trays,
 * comes back through the sinks made here and leaves as a named event with a JSON payload.
 * Operations reach the same objects through the pointers that attach() hands out.
 */
#include "bridge/page_desktop.hpp"

#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/page_events.hpp"

namespace velquor::bridge {
namespace {

// A menu item chosen or a tray icon clicked, to the application listeners
// of the page that made it; it is its own source.
desktop::PageEventSink sink_into(EventHub& events) {
  // The closure keeps a reference to the hub, so the hub must outlive the menus and trays that
  // hold the sink.
  return [&events](const desktop::PageId& page, const desktop::PageEvent& event) {
    events.deliver(Channel::Application, page_event_name(event), page_event_payload(event), page, page);
  };
}

// A notification's action, to the notification listeners of the page that
// showed it.
desktop::NotificationActionSink actions_into(EventHub& events) {
  return [&events](const desktop::PageId& page, const desktop::NotificationActionInvoked& action) {
    events.deliver(Channel::Notification, desktop::kNotificationActionEvent,
                   notification_action_payload(action), page, page);
  };
}

}  // namespace

// Whatever is not a chosen menu item counts as a tray click, so a further alternative in PageEvent
// needs a branch here and in page_event_payload().
std::string_view page_event_name(const desktop::PageEvent& event) {
  return std::holds_alternative<desktop::MenuItemChosen>(event) ? desktop::kMenuItemEvent
                                                                : desktop::kTrayIconEvent;
}

nlohmann::json page_event_payload(const desktop::PageEvent& event) {
  using nlohmann::json;
  // "id" is sent even when the item has none, as null, so listeners can rely on the key being
  // there.
  if (const auto* chosen = std::get_if<desktop::MenuItemChosen>(&event))
    return {{"item", chosen->item}, {"id", chosen->id ? json(*chosen->id) : json(nullptr)},
            {"checked", chosen->checked}};
  const auto& clicked = std::get<desktop::TrayIconClicked>(event);
  return {{"rid", clicked.rid}, {"id", clicked.id}};
}

// Members are built in the order the class declares them: handles_ before its users, and images_
// and menus_ before trays_. app_name is copied for the trays first and moved only for the
// notifications, which are declared last; reordering those two members would hand the trays a
// moved-from string.
PageDesktop::PageDesktop(PageResources& resources, EventHub& events, PageDesktopServices services,
                         std::string app_name)
    : handles_(resources),
      images_(handles_, services.decoder, services.image_files),
      menus_(handles_, images_, services.menus, sink_into(events)),
      trays_(handles_, images_, menus_, services.trays, sink_into(events), {}, app_name),
      notifications_(services.notifier, services.timers, actions_into(events), std::move(app_name)) {
  // Set in the body, when trays_ exists. The observer holds this, which is one reason the class
  // must not be copied.
  menus_.set_change_observer([this](desktop::Handle menu) { trays_.menu_changed(menu); });
}

void PageDesktop::attach(OperationTargets& targets) {
  // The targets receive pointers to members, so they must not be used once this object is
  // destroyed.
  targets.images = &images_;
  targets.menus = &menus_;
  targets.trays = &trays_;
  targets.notifications = &notifications_;
}

}  // namespace velquor::bridge
