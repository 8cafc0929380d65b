#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"
#include "desktop/page_events.hpp"
#include "desktop/page_handles.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::desktop {

struct NotificationLimits {
  std::size_t max_pending_per_page = 64;   // scheduled, not yet shown
  std::size_t max_active_per_page = 128;   // remembered while on the screen
  std::size_t max_unanswered_per_page = 8; // handed over, not yet answered by the service
  std::size_t max_batch = 32;
  std::size_t max_channels_per_page = 32;
  std::size_t max_action_types_per_page = 32;
  std::size_t max_actions_per_type = 8;
  std::size_t max_text_bytes = 4096;
  std::int64_t max_delay_ms = 7LL * 24 * 60 * 60 * 1000;
};

// The notifications of pages.
//
// Permission is always granted: the shell may always notify, and a page that
// asks gets "granted" without the user being asked. Each notification has a
// number chosen by the page (or given by the shell), unique among the page's
// pending and active ones; showing one with the number of an active one
// replaces it. Channels and action types are kept per page: a notification
// names a channel (its importance sets the urgency) and an action type
// (its actions become the notification's buttons). Invoking an action sends
// kNotificationActionEvent {"id", "action", "extra"} to the page that showed
// it; the click on the notification itself is the action "default".
//
// Scheduled notifications wait on a timer of the shell; at most
// max_pending_per_page per page, so a page cannot pile them up. At most
// max_unanswered_per_page of a window's notifications wait for the
// notification service at a time: a page that asks for more is told so (a
// scheduled one that comes due then is dropped), so a flooding page holds up
// no one but itself. Everything a page scheduled or showed is forgotten, and
// its notifications closed, when the page goes.
//
// A page's notifications are told apart from those of the documents shown
// before it in the same window by a document number that never repeats: an
// answer, action or closing that comes for an earlier document's
// notification finds nothing (and closes it) even when the new page uses the
// same notification numbers.
//
// Operations (short names after "notification."), see
// docs/page-operations.md. Threads: main thread only.
class PageNotifications {
 public:
  PageNotifications(ports::PageNotifier& notifier, ports::Timers& timers, PageEventSink events,
                    std::string app_name, NotificationLimits limits = {});
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  // `name` is the operation as the page called it ("menu.popup") or its
  // short form ("popup").
  bridge::Answer call(std::string_view name, const PageId& page, const nlohmann::json& args);
  void release_page(const PageId& page);

  std::size_t pending(const PageId& page) const;
  std::size_t active(const PageId& page) const;

  struct Channel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;  // 0..5; 0-2 low, 3 normal, 4-5 high
  };
  struct ActionType {
    std::string id;
    std::vector<std::pair<std::string, std::string>> actions;
  };
  struct Note {
    std::int64_t id = 0;
    std::string title;
    std::string body;
    std::string channel;
    std::string action_type;
    nlohmann::json extra;
    bool silent = false;
    std::int64_t delay_ms = 0;
  };

 private:
  struct Page;
  struct Live;
  Page& page_of(const PageId& page);
  std::expected<Note, bridge::Error> read_note(const PageId& page, const nlohmann::json& spec,
                                               std::string_view operation, bool scheduled);
  std::expected<std::int64_t, bridge::Error> accept(const PageId& page, Note note);
  void show_now(const PageId& page, Note note);
  void drop_active(const PageId& page, std::int64_t id);
  // Whether `count` more notifications of the window may go to the service.
  bool room_for(const PageId& page, std::size_t count) const;

  ports::PageNotifier& notifier_;
  ports::Timers& timers_;
  PageEventSink events_;
  std::string app_name_;
  NotificationLimits limits_;
  std::map<PageId, Page> pages_;
  // The last document number given; each Page record is a new document.
  std::uint64_t last_document_ = 0;
  // Notifications handed to the notifier and not answered yet, by window;
  // kept across documents, since the service still has to answer them.
  std::map<PageId, std::size_t> unanswered_;
  // Callbacks of the notifier and timers that come after this object is
  // gone find the weak pointer empty.
  std::shared_ptr<PageNotifications*> self_;
};

}  // namespace velquor::desktop
