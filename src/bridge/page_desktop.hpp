#pragma once

#include <memory>
#include <string>

#include "bridge/event_hub.hpp"
#include "bridge/page_resources.hpp"
#include "bridge/resource_handles.hpp"
#include "desktop/images.hpp"
#include "desktop/menus.hpp"
#include "desktop/notifications.hpp"
#include "desktop/trays.hpp"
#include "ports/page_notifier.hpp"
#include "ports/timers.hpp"

namespace velquor::bridge {

struct OperationTargets;

// The platform services behind images, menus, tray icons and notifications
// of pages. The platform owns them; they outlive the shell.
struct PageDesktopServices {
  desktop::ImageDecoder& decoder;
  desktop::ImageFiles& image_files;
  desktop::MenuDisplay& menus;
  desktop::TrayDisplay& trays;
  ports::PageNotifier& notifier;
  ports::Timers& timers;
};

// Images, menus, tray icons and notifications of pages, put together: their
// handles are the pages' resources, their events go to the owning page's
// listeners (the notifications' "action" to notification listeners, menu
// choices and tray clicks to application listeners).
//
// Threads: main thread only, like the services.
class PageDesktop {
 public:
  PageDesktop(PageResources& resources, EventHub& events, PageDesktopServices services,
              std::string app_name);
  PageDesktop(const PageDesktop&) = delete;
  PageDesktop& operator=(const PageDesktop&) = delete;

  // Fills the operation targets' images, menus, trays and notifications.
  void attach(OperationTargets& targets);

  // The platform reports a chosen menu item or a click on a page's icon.
  void on_menu_item(desktop::Handle item) { menus_.activated(item); }
  void on_tray_icon(desktop::Handle rid) { trays_.activated(rid); }

 private:
  ResourceHandles handles_;
  desktop::PageImages images_;
  desktop::PageMenus menus_;
  desktop::PageTrays trays_;
  desktop::PageNotifications notifications_;
};

}  // namespace velquor::bridge
