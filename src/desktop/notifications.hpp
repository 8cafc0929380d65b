#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/lifeline.hpp"
#include "desktop/page_handles.hpp"
#include "ports/invocation.hpp"
#include "ports/page_notifier.hpp"
#include "ports/timers.hpp"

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

// One notification of a page, as the page described it and as the shell
// lists it back. Whoever reads a page's description holds it to the limits
// (text sizes, delay); this model trusts those.
struct Notification {
  // The page's own number, 0 to 2147483647; none asks the shell to choose
  // one. Always set in what the shell lists.
  std::optional<std::int64_t> id;
  std::string title;
  std::string body;
  std::optional<std::string> channel;      // one of the page's channels
  std::optional<std::string> action_type;  // one of the page's action types
  // The page's own data, handed back with the notification's actions. Kept
  // as the opaque text it came as; empty when the page gave none.
  std::string extra;
  bool silent = false;
  std::int64_t delay_ms = 0;  // 0: shown at once
};

// A channel of a page's notifications: its importance sets the urgency.
struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  int importance = 3;  // 0..5; 0-2 low, 3-4 normal, 5 critical
};

// A set of buttons a notification may carry: (action id, title) pairs.
struct NotificationActionType {
  std::string id;
  std::vector<std::pair<std::string, std::string>> actions;
};

// The user invoked an action of a page's notification; "default" is the
// click on the notification itself.
struct NotificationActionInvoked {
  std::int64_t id = 0;
  std::string action;
  std::string extra;  // the notification's Notification::extra, as given
};

// Where invoked actions go: to the page that showed the notification.
// Called on the main thread.
using NotificationActionSink = std::function<void(const PageId& page, const NotificationActionInvoked& action)>;

// The notifications of pages.
//
// Each notification has a number chosen by the page (or given by the
// shell), unique among the page's pending and active ones; showing one with
// the number of an active one replaces it. Channels and action types are
// kept per page: a notification names a channel (its importance sets the
// urgency) and an action type (its actions become the notification's
// buttons). Invoking an action goes to the sink for the page that showed it
// (kNotificationActionEvent for its listeners); the click on the
// notification itself is the action "default".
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
// Failures are the page's errors with the texts pages see (see
// docs/page-operations.md). Threads: main thread only.
class PageNotifications {
 public:
  PageNotifications(ports::PageNotifier& notifier, ports::Timers& timers, NotificationActionSink actions,
                    std::string app_name, NotificationLimits limits = {});
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  const NotificationLimits& limits() const { return limits_; }

  // Shows the notification now (its delay_ms is not read); answers its
  // number. Fails when its channel or action type is not the page's, or when
  // max_unanswered_per_page of the window's wait for the service.
  std::expected<std::int64_t, bridge::Error> notify(const PageId& page, Notification note);
  // Shows it after note.delay_ms (at least 1); answers its number. Fails
  // like notify, and when the page has max_pending_per_page waiting.
  std::expected<std::int64_t, bridge::Error> schedule(const PageId& page, Notification note);
  // Shows those with delay_ms 0 and schedules the others, in order; answers
  // their numbers. All or nothing: one that would fail fails the batch
  // before any is shown. At most max_batch.
  std::expected<std::vector<std::int64_t>, bridge::Error> batch(const PageId& page,
                                                                std::vector<Notification> notes);
  // Scheduled ones with these numbers never show; unknown numbers are passed.
  void cancel(const PageId& page, std::span<const std::int64_t> ids);
  void cancel_all(const PageId& page);
  // Closes shown ones with these numbers; unknown numbers are passed.
  void remove_active(const PageId& page, std::span<const std::int64_t> ids);
  void remove_all_active(const PageId& page);
  // The page's scheduled ones, and the shown ones not closed yet, by number.
  std::vector<Notification> pending(const PageId& page) const;
  std::vector<Notification> active(const PageId& page) const;

  // Adds the channel, or replaces the page's channel of that id. Fails when
  // the page has max_channels_per_page others.
  std::expected<void, bridge::Error> create_channel(const PageId& page, NotificationChannel channel);
  // Whether the page had that channel.
  bool delete_channel(const PageId& page, std::string_view id);
  std::vector<NotificationChannel> list_channels(const PageId& page) const;
  // Replaces the page's action types, as a whole. Fails, changing nothing,
  // beyond max_action_types_per_page.
  std::expected<void, bridge::Error> register_action_types(const PageId& page,
                                                           std::vector<NotificationActionType> types);

  void release_page(const PageId& page);

 private:
  struct Page;
  struct Live;
  Page& page_of(const PageId& page);
  // Checks the channel and action type, and gives the number when none.
  std::expected<void, bridge::Error> admit(Page& state, Notification& note);
  void accept(const PageId& page, Notification note);
  void show_now(const PageId& page, Notification note);
  void drop_active(const PageId& page, std::int64_t id);
  // Whether `count` more notifications of the window may go to the service.
  bool room_for(const PageId& page, std::size_t count) const;

  ports::PageNotifier& notifier_;
  ports::Timers& timers_;
  NotificationActionSink actions_;
  std::string app_name_;
  NotificationLimits limits_;
  std::map<PageId, Page> pages_;
  // The last document number given; each Page record is a new document.
  std::uint64_t last_document_ = 0;
  // Notifications handed to the notifier and not answered yet, by window;
  // kept across documents, since the service still has to answer them.
  std::map<PageId, std::size_t> unanswered_;
  // Callbacks of the notifier and timers that come after this object is
  // gone find nothing. Last: ends before anything they could reach.
  base::Lifeline<PageNotifications> lifeline_{*this};
};

}  // namespace velquor::desktop
