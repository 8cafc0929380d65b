#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/notification_request.hpp"
#include "platform/common/notification_clicks.hpp"
#include "platform/common/notification_lanes.hpp"
#include "ports/notifier.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::platform {

// The three kinds of notification a notifier hands to the service, each
// with the callbacks that its answer goes to.
struct PlainJob {
  desktop::NotificationRequest request;
};
struct ToastJob {
  desktop::NotificationRequest request;
  ports::Notifier::ClickHandler on_click;
  ports::Notifier::OutcomeHandler on_outcome;
};
struct PageNoteJob {
  desktop::NotificationRequest request;
  ports::PageNotifier::Shown on_shown;
  ports::PageNotifier::Action on_action;
  ports::PageNotifier::Closed on_closed;
};
using NotificationJob = std::variant<PlainJob, ToastJob, PageNoteJob>;

// What the service said it can do, learnt once per owner of its name.
struct NotificationCapabilities {
  bool actions = false;
  bool body_markup = false;
};

// Whether the notifier reached a message bus at all. Without one, every
// toast and page notification is refused at once and plain ones are dropped.
enum class NotificationBus { Reached, Missing };

// The decisions of a notifier that speaks to a notification service one call
// per lane at a time (the freedesktop one): which job goes next in each
// lane, when a toast's answer deadline passes, what a late answer leads to,
// which click handlers and page notifications are still followed, and when
// the service's capabilities are asked for again.
//
// The queue makes no call itself: it asks its Service for the calls and is
// told their answers, the service's signals and the owner's changes. Time is
// passed in: the caller arms a timer for deadline() and calls time_passed()
// when it fires, so tests drive it with a clock of their own.
//
// Ordering: the shell's own notifications and the pages' ones go in two
// lanes (NotificationLanes), each one call at a time, alerts served first;
// an alert waits behind at most the one page notification the service is
// working on. While the capabilities are being asked for, nothing is sent.
//
// A toast is refused when the bus is missing, when the service lacks the
// "actions" capability or could not say what it can do, when its call fails,
// or when no answer came by its deadline (answer_deadline after it reached
// the front of its lane). A toast answered after its deadline was already
// reported refused, so it is closed again at once (Service::close) and the
// alert is not shown twice.
//
// Callbacks of the jobs (outcomes, shown, closed) run inside the calls into
// the queue; they must not call back into it (the notifiers post their
// requests to the loop, so they never do). A click or a page's action is
// handed back instead (Invoked), for the caller to run outside the bus's
// dispatch.
//
// Threads: not synchronised; the owner keeps it on one thread.
class NotificationQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // The calls the queue asks for. Each is answered later, never inside the
  // call: capabilities_answered() for ask_capabilities(), notify_answered()
  // for notify(); close() wants no answer.
  class Service {
   public:
    virtual ~Service() = default;
    virtual void ask_capabilities() = 0;
    // Sends the request; its actions go only when `with_actions`, and its
    // body is escaped when `body_markup`.
    virtual void notify(NotificationLane lane, const desktop::NotificationRequest& request, bool with_actions,
                        bool body_markup) = 0;
    virtual void close(std::uint32_t id) = 0;
  };

  struct Limits {
    // The shell's own notifications waiting. The alerts come here one at a
    // time (their own queue), so this only guards against a runaway caller.
    std::size_t waiting_alerts = 64;
    // Pages' notifications waiting, all pages together; each page is bounded
    // before it gets here (desktop::PageNotifications).
    std::size_t waiting_page_notes = 64;
    // Shown page notifications whose actions and closing are followed; the
    // oldest is let go beyond this.
    std::size_t followed_page_notes = 512;
    std::chrono::milliseconds answer_deadline{3000};
    // Click handlers of toasts the service never reports closed: kept well
    // past the longest toast's own timeout, at most this many.
    Clock::duration click_lifetime =
        std::chrono::milliseconds(desktop::kLongToastMs) + std::chrono::minutes(10);
    std::size_t click_handlers = 256;
  };

  // A click on a toast, or a page's action, to be run by the caller.
  struct ToastClicked {
    ports::Notifier::ClickHandler handler;
  };
  struct PageActionInvoked {
    ports::PageNotifier::Action handler;
    std::string key;
  };
  using Invoked = std::variant<std::monostate, ToastClicked, PageActionInvoked>;

  NotificationQueue(Service& service, NotificationBus bus, Limits limits);
  NotificationQueue(Service& service, NotificationBus bus) : NotificationQueue(service, bus, Limits{}) {}
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // A new notification. A full lane drops it (refusing a toast or a page's
  // notification).
  void push(NotificationJob job, Clock::time_point now);
  // The owner of the service's name, empty when it has none. A change
  // forgets the capabilities (asked again before the next notification),
  // the click handlers and the followed page notifications (reported
  // closed): a new owner numbers its notifications afresh. An answer to a
  // call made under an earlier owner is stale: its id is not followed.
  void owner_changed(std::string_view owner);

  // The answer to ask_capabilities(); nothing when the call failed.
  void capabilities_answered(std::optional<NotificationCapabilities> capabilities, Clock::time_point now);
  // The answer to a lane's notify(): the service's id, or nothing when it
  // failed.
  void notify_answered(NotificationLane lane, std::optional<std::uint32_t> id, Clock::time_point now);
  // The service reported a notification closed.
  void closed(std::uint32_t id);
  // The service reported an action invoked ("default" for a toast's click).
  Invoked action_invoked(std::uint32_t id, std::string_view key, Clock::time_point now);
  // A page asks for its shown notification to be closed.
  void close_page_note(std::uint32_t id);

  // When time_passed() is due next: the current toast's answer deadline.
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  void time_passed(Clock::time_point now);

  std::uint64_t generation() const { return generation_; }

 private:
  struct Entry {
    NotificationJob job;
    // A toast's outcome has been reported.
    bool settled = false;
  };
  struct FollowedNote {
    ports::PageNotifier::Action on_action;
    ports::PageNotifier::Closed on_closed;
  };
  struct Call {
    bool out = false;
    // The owner's generation the call went to.
    std::uint64_t generation = 0;
  };

  static NotificationLane lane_of(const NotificationJob& job);
  void process(Clock::time_point now);
  void send(NotificationLane lane, Entry& entry, const NotificationCapabilities& capabilities,
            Clock::time_point now);
  void refuse(Entry& entry);
  std::optional<Entry> take(NotificationLane lane);
  void settle(Entry& entry, ports::ToastOutcome outcome);
  void page_shown(PageNoteJob& job, std::optional<std::uint32_t> id);
  void page_closed(std::uint32_t id);
  Call& call(NotificationLane lane) { return lane == NotificationLane::Alerts ? alert_call_ : page_call_; }

  Service& service_;
  const NotificationBus bus_;
  const Limits limits_;
  std::string owner_;
  std::uint64_t generation_ = 0;
  std::optional<NotificationCapabilities> capabilities_;
  // The capabilities are being asked for, of the owner of that generation.
  std::optional<std::uint64_t> asking_;
  NotificationLanes<Entry> lanes_;
  Call alert_call_;
  Call page_call_;
  std::optional<Clock::time_point> deadline_;
  NotificationClicks clicks_;
  std::map<std::uint32_t, FollowedNote> page_notes_;
  std::deque<std::uint32_t> page_order_;
};

}  // namespace velquor::platform
