// The decisions of the freedesktop notifier, driven without a bus on a clock
// of the test's own: toasts that get no answer in time, answers that come too
// late, alerts beside a flood of page notifications, click handlers that
// expire, and a service whose owner changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/common/notification_queue.hpp"

namespace velquor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = NotificationQueue::Clock;
constexpr auto kAlerts = NotificationLane::Alerts;
constexpr auto kPages = NotificationLane::Pages;
const Clock::time_point t0{};

// Records the calls the queue asks for, one line each.
class FakeService final : public NotificationQueue::Service {
 public:
  void ask_capabilities() override { calls.push_back("ask"); }
  void notify(NotificationLane lane, const desktop::NotificationRequest& request, bool with_actions,
              bool body_markup) override {
    std::string line = std::string(lane == kAlerts ? "alert " : "page ") + request.summary;
    if (with_actions && !request.actions.empty()) line += " +actions";
    if (body_markup) line += " +markup";
    calls.push_back(line);
  }
  void close(std::uint32_t id) override { calls.push_back("close " + std::to_string(id)); }

  // The calls since the last look.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

class NotificationQueueTest : public testing::Test {
 protected:
  ToastJob toast(const std::string& title) {
    desktop::NotificationRequest request;
    request.summary = title;
    request.actions = {{"default", "Open"}};
    return ToastJob{request, [this, title] { events.push_back(title + " clicked"); },
                    [this, title](ports::ToastOutcome outcome) {
                      events.push_back(title + (outcome == ports::ToastOutcome::Shown ? " shown" : " refused"));
                    }};
  }
  static PlainJob plain(const std::string& title) {
    desktop::NotificationRequest request;
    request.summary = title;
    return PlainJob{request};
  }
  PageNoteJob page_note(const std::string& title) {
    desktop::NotificationRequest request;
    request.summary = title;
    request.actions = {{"default", "Open"}, {"reply", "Reply"}};
    return PageNoteJob{request,
                       [this, title](std::optional<std::uint32_t> id) {
                         events.push_back(title + (id ? " shown as " + std::to_string(*id) : " not shown"));
                       },
                       [this, title](std::string_view key) { events.push_back(title + " " + std::string(key)); },
                       [this, title] { events.push_back(title + " closed"); }};
  }
  // Answers the capabilities question with a service that has actions.
  void with_actions(NotificationQueue& queue, Clock::time_point now = t0) {
    queue.capabilities_answered(NotificationCapabilities{.actions = true, .body_markup = false}, now);
  }
  // Runs what an invoked action hands back, as the notifier would.
  void run(const NotificationQueue::Invoked& invoked) {
    if (auto* click = std::get_if<NotificationQueue::ToastClicked>(&invoked)) click->handler();
    if (auto* action = std::get_if<NotificationQueue::PageActionInvoked>(&invoked)) action->handler(action->key);
  }
  Lines take_events() { return std::exchange(events, {}); }

  FakeService service;
  Lines events;
};

// A toast gets its answer deadline once it reaches the front of its lane,
// whether it is still waiting for the capabilities or its Notify is out.
// When the deadline passes it is refused once, and the alert's fallback goes
// out as soon as nothing of the toast can still reach the screen unbidden.
TEST_F(NotificationQueueTest, ADeadlinePassedRefusesTheToastOnceAndTheFallbackFollows) {
  struct Case {
    const char* name;
    bool capabilities_known;
  };
  for (const Case& c : {Case{"while asking the capabilities", false}, Case{"while its Notify is out", true}}) {
    SCOPED_TRACE(c.name);
    service.take();
    events.clear();
    NotificationQueue queue(service, NotificationBus::Reached);
    if (c.capabilities_known) {
      queue.push(plain("warm-up"), t0);
      with_actions(queue);
      queue.notify_answered(kAlerts, 1, t0);
      service.take();
    }
    queue.push(toast("alert"), t0);
    ASSERT_EQ(queue.deadline(), t0 + 3s);
    EXPECT_EQ(service.take(), (Lines{c.capabilities_known ? "alert alert +actions" : "ask"}));

    queue.time_passed(t0 + 2999ms);
    EXPECT_TRUE(take_events().empty()) << "not yet";
    queue.time_passed(t0 + 3s);
    EXPECT_EQ(take_events(), (Lines{"alert refused"}));
    EXPECT_FALSE(queue.deadline());

    // The caller shows the alert the plain way.
    queue.push(plain("fallback"), t0 + 3s);
    if (c.capabilities_known) {
      EXPECT_TRUE(service.take().empty()) << "waits for the toast's answer, to close it first";
      queue.notify_answered(kAlerts, std::nullopt, t0 + 4s);
    } else {
      with_actions(queue, t0 + 4s);
    }
    EXPECT_EQ(service.take(), (Lines{"alert fallback"}));
    EXPECT_TRUE(take_events().empty()) << "the outcome is reported once";
  }
}

// A toast answered after its deadline is closed again before the fallback
// goes out, unless the service that showed it has been replaced meanwhile:
// its id would name another notification of the new owner.
TEST_F(NotificationQueueTest, AToastShownAfterItsDeadlineIsClosedBeforeTheFallbackGoesOut) {
  struct Case {
    const char* name;
    bool owner_changed;
    Lines calls;
  };
  for (const Case& c : {Case{"same owner", false, {"close 41", "alert fallback"}},
                        Case{"owner changed", true, {"ask"}}}) {
    SCOPED_TRACE(c.name);
    service.take();
    events.clear();
    NotificationQueue queue(service, NotificationBus::Reached);
    queue.push(toast("alert"), t0);
    with_actions(queue);
    queue.time_passed(t0 + 3s);
    queue.push(plain("fallback"), t0 + 3s);
    service.take();
    if (c.owner_changed) queue.owner_changed(":1.12");

    queue.notify_answered(kAlerts, 41, t0 + 20s);
    EXPECT_EQ(service.take(), c.calls);
    EXPECT_EQ(take_events(), (Lines{"alert refused"}));
    // Its click handler went with the refusal.
    run(queue.action_invoked(41, "default", t0 + 21s));
    EXPECT_TRUE(take_events().empty());
  }
}

TEST_F(NotificationQueueTest, AnAnswerInTimeShowsTheToastAndItsClickRunsOnce) {
  NotificationQueue queue(service, NotificationBus::Reached);
  queue.push(toast("alert"), t0);
  with_actions(queue);
  queue.notify_answered(kAlerts, 5, t0 + 1s);
  EXPECT_FALSE(queue.deadline());
  queue.time_passed(t0 + 10s);
  EXPECT_EQ(take_events(), (Lines{"alert shown"}));
  run(queue.action_invoked(5, "default", t0 + 12s));
  run(queue.action_invoked(5, "default", t0 + 13s));
  EXPECT_EQ(take_events(), (Lines{"alert clicked"}));
}

TEST_F(NotificationQueueTest, AlertsNeverWaitBehindAFloodOfPageNotifications) {
  NotificationQueue::Limits limits;
  limits.waiting_page_notes = 3;
  NotificationQueue queue(service, NotificationBus::Reached, limits);
  with_actions(queue);  // not asked: nothing happens
  queue.push(page_note("p0"), t0);
  with_actions(queue);
  for (int i = 1; i <= 4; ++i) queue.push(page_note("p" + std::to_string(i)), t0);
  // One page call is out and unanswered (a slow service); the lane holds
  // three more and refuses the fourth.
  EXPECT_EQ(service.take(), (Lines{"ask", "page p0 +actions"}));
  EXPECT_EQ(take_events(), (Lines{"p4 not shown"}));

  queue.push(toast("alert"), t0 + 1s);
  EXPECT_EQ(service.take(), (Lines{"alert alert +actions"}));
  queue.notify_answered(kAlerts, 9, t0 + 2s);
  queue.push(plain("notice"), t0 + 2s);
  EXPECT_EQ(service.take(), (Lines{"alert notice"}));
  EXPECT_EQ(take_events(), (Lines{"alert shown"}));

  // The pages' lane goes on in its own order as the service answers.
  queue.notify_answered(kPages, 10, t0 + 3s);
  EXPECT_EQ(service.take(), (Lines{"page p1 +actions"}));
  EXPECT_EQ(take_events(), (Lines{"p0 shown as 10"}));
}

// Click handlers are dropped when the toast is closed, when it has outlived
// its lifetime, and beyond the bound, the oldest first.
TEST_F(NotificationQueueTest, ClickHandlersExpire) {
  struct Case {
    const char* name;
    Clock::duration click_after;
    bool closed_first;
    bool clicked;
  };
  const Clock::duration lifetime = 25s + 10min;
  for (const Case& c : {Case{"just within its lifetime", lifetime - 1ms, false, true},
                        Case{"at the end of its lifetime", lifetime, false, false},
                        Case{"closed by the service", 1s, true, false}}) {
    SCOPED_TRACE(c.name);
    events.clear();
    NotificationQueue queue(service, NotificationBus::Reached);
    queue.push(toast("alert"), t0);
    with_actions(queue);
    queue.notify_answered(kAlerts, 3, t0);
    take_events();
    if (c.closed_first) queue.closed(3);
    run(queue.action_invoked(3, "default", t0 + c.click_after));
    EXPECT_EQ(take_events(), c.clicked ? Lines{"alert clicked"} : Lines{});
  }

  NotificationQueue::Limits limits;
  limits.click_handlers = 2;
  NotificationQueue queue(service, NotificationBus::Reached, limits);
  for (std::uint32_t id = 1; id <= 3; ++id) {
    queue.push(toast("t" + std::to_string(id)), t0);
    if (id == 1) with_actions(queue);
    queue.notify_answered(kAlerts, id, t0 + id * 1s);
  }
  take_events();
  for (std::uint32_t id = 1; id <= 3; ++id) run(queue.action_invoked(id, "default", t0 + 5s));
  EXPECT_EQ(take_events(), (Lines{"t2 clicked", "t3 clicked"}));
}

TEST_F(NotificationQueueTest, FollowedPageNotificationsAreBoundedTheOldestLetGoFirst) {
  NotificationQueue::Limits limits;
  limits.followed_page_notes = 2;
  NotificationQueue queue(service, NotificationBus::Reached, limits);
  for (std::uint32_t id = 1; id <= 3; ++id) {
    queue.push(page_note("p" + std::to_string(id)), t0);
    if (id == 1) with_actions(queue);
    queue.notify_answered(kPages, id, t0);
  }
  EXPECT_EQ(take_events(), (Lines{"p1 shown as 1", "p2 shown as 2", "p1 closed", "p3 shown as 3"}));
  for (std::uint32_t id = 1; id <= 3; ++id) run(queue.action_invoked(id, "reply", t0));
  EXPECT_EQ(take_events(), (Lines{"p2 reply", "p3 reply"}));
  // Closed by the service: no longer followed, and reported once.
  queue.closed(2);
  queue.closed(2);
  run(queue.action_invoked(2, "reply", t0));
  EXPECT_EQ(take_events(), (Lines{"p2 closed"}));
}

// A service that hands out an id again without closing the note first must
// not let the bound slip: the id is followed once, in its newest place.
TEST_F(NotificationQueueTest, AnIdGivenAgainIsFollowedOnceWithinTheBound) {
  NotificationQueue::Limits limits;
  limits.followed_page_notes = 2;
  NotificationQueue queue(service, NotificationBus::Reached, limits);
  const std::uint32_t ids[] = {1, 1, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    queue.push(page_note("p" + std::to_string(i)), t0);
    if (i == 0) with_actions(queue);
    queue.notify_answered(kPages, ids[i], t0);
  }
  take_events();
  for (std::uint32_t id : {1u, 3u, 4u, 5u}) run(queue.action_invoked(id, "reply", t0));
  EXPECT_EQ(take_events(), (Lines{"p3 reply", "p4 reply"}));
}

// A new owner of the service's name is a new service: its capabilities are
// asked for again, and nothing of the old one's numbering is kept.
TEST_F(NotificationQueueTest, AnOwnerChangeAsksAgainAndForgetsTheOldOwnersNotifications) {
  NotificationQueue queue(service, NotificationBus::Reached);
  queue.owner_changed(":1.5");
  queue.push(toast("alert"), t0);
  with_actions(queue);
  queue.notify_answered(kAlerts, 7, t0);
  queue.push(page_note("page"), t0);
  queue.notify_answered(kPages, 8, t0);
  // These two calls stay out across the change.
  queue.push(page_note("slow"), t0);
  queue.push(toast("slow toast"), t0);
  EXPECT_EQ(service.take(), (Lines{"ask", "alert alert +actions", "page page +actions", "page slow +actions",
                                   "alert slow toast +actions"}));
  EXPECT_EQ(take_events(), (Lines{"alert shown", "page shown as 8"}));

  const std::uint64_t before = queue.generation();
  queue.owner_changed(":1.9");
  EXPECT_EQ(queue.generation(), before + 1);
  EXPECT_EQ(take_events(), (Lines{"page closed"}));
  run(queue.action_invoked(7, "default", t0 + 1s));
  EXPECT_TRUE(take_events().empty()) << "the old owner's click handler is gone";

  // Both were answered by the old owner: their ids mean nothing now.
  queue.notify_answered(kPages, 8, t0 + 1s);
  queue.notify_answered(kAlerts, 11, t0 + 1s);
  EXPECT_EQ(take_events(), (Lines{"slow not shown", "slow toast shown"}));
  run(queue.action_invoked(11, "default", t0 + 2s));
  EXPECT_TRUE(take_events().empty()) << "a click on the new owner's 11 is not the slow toast's";

  // The next notification asks the new owner first; an answer from the old
  // owner's question would not count (the same owner again changes nothing).
  queue.owner_changed(":1.9");
  queue.push(plain("next"), t0 + 2s);
  EXPECT_EQ(service.take(), (Lines{"ask"}));
  queue.owner_changed("");
  queue.capabilities_answered(NotificationCapabilities{.actions = true}, t0 + 3s);
  EXPECT_EQ(service.take(), (Lines{"ask"})) << "answered by an owner that has gone: asked again";
  queue.capabilities_answered(NotificationCapabilities{.actions = false, .body_markup = true}, t0 + 3s);
  EXPECT_EQ(service.take(), (Lines{"alert next +markup"}));
}

// What the service can do decides what is sent and what is refused.
TEST_F(NotificationQueueTest, TheCapabilitiesDecideWhatIsSentAndWhatIsRefused) {
  struct Case {
    const char* name;
    NotificationBus bus;
    std::optional<NotificationCapabilities> capabilities;
    Lines calls;
    Lines events;
  };
  const Case cases[] = {
      {"no bus", NotificationBus::Missing, std::nullopt, {}, {"toast refused", "note not shown"}},
      {"the question failed",
       NotificationBus::Reached,
       std::nullopt,
       {"ask", "ask", "alert plain", "ask", "page note"},
       {"toast refused"}},
      {"no actions",
       NotificationBus::Reached,
       NotificationCapabilities{.actions = false, .body_markup = true},
       {"ask", "page note +markup", "alert plain +markup"},
       {"toast refused"}},
      {"actions",
       NotificationBus::Reached,
       NotificationCapabilities{.actions = true},
       {"ask", "alert toast +actions", "page note +actions"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.take();
    events.clear();
    NotificationQueue queue(service, c.bus);
    queue.push(toast("toast"), t0);
    queue.push(page_note("note"), t0);
    queue.push(plain("plain"), t0);
    if (c.bus == NotificationBus::Reached) queue.capabilities_answered(c.capabilities, t0);
    if (c.bus == NotificationBus::Reached && !c.capabilities) {
      // Each notification that finds no capabilities asks again; when that
      // fails too it goes without them (the page's without its buttons).
      queue.capabilities_answered(std::nullopt, t0);
      queue.capabilities_answered(std::nullopt, t0);
    }
    EXPECT_EQ(service.take(), c.calls);
    EXPECT_EQ(take_events(), c.events);
  }
}

}  // namespace
}  // namespace velquor::platform
