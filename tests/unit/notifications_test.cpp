// Notifications of pages: what reaches the notifier, timers, bounds, actions
// routed to the page that showed the notification, and release with the page.

#include <gtest/gtest.h>

#include "desktop/notifications.hpp"
#include "ports/timers.hpp"

namespace velquor::desktop {
namespace {

// Stands in for the desktop service and keeps the callbacks of each notification, so a test
// decides when, and in which order, the service answers, reports a click or reports a close.
// Nothing calls back by itself: until its on_shown runs, a notification counts as not yet
// answered.
class FakePageNotifier final : public ports::PageNotifier {
 public:
  struct Shown {
    ports::PageNote note;
    PageNotifier::Shown on_shown;
    PageNotifier::Action on_action;
    PageNotifier::Closed on_closed;
  };
  void show_page_note(const ports::PageNote& note, PageNotifier::Shown on_shown, Action on_action,
                      Closed on_closed) override {
    shown.push_back({note, std::move(on_shown), std::move(on_action), std::move(on_closed)});
  }
  // Only notes the service's id. It does not call on_closed, so a test that needs the close
  // reported calls that itself.
  void close_page_note(std::uint32_t id) override { closed.push_back(id); }
  // The service answers the n-th notification with id 100 + n.
  void answer(std::size_t n) { shown.at(n).on_shown(static_cast<std::uint32_t>(100 + n)); }

  // In the order of showing, across all pages. The index is also what answer() takes: the
  // notification at index 1 gets the service id 101.
  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;
};

// Timers that never wait: the delay is only recorded, and tasks run when a test calls fire_all().
class FakeTimers final : public ports::Timers {
 public:
  TimerId start(std::uint64_t delay_ms, std::function<void()> task) override {
    // Numbers start at 1 and only grow, so the map is in order of starting and its last entry is
    // the newest timer.
    timers[++last] = {delay_ms, std::move(task)};
    return last;
  }
  void cancel(TimerId id) override { timers.erase(id); }
  void fire_all() {
    // The map is emptied before any task runs, because a task may start or cancel timers and would
    // otherwise change the map being walked. A timer started by a task waits for the next
    // fire_all().
    auto due = std::move(timers);
    timers.clear();
    for (auto& [id, timer] : due) timer.second();
  }
  TimerId last = 0;
  std::map<TimerId, std::pair<std::uint64_t, std::function<void()>>> timers;
};

// The fakes and the list of actions are declared before the object under test, which uses them. It
// is therefore built after them and destroyed first.
struct Notifications : ::testing::Test {
  FakePageNotifier notifier;
  FakeTimers timers;
  std::vector<std::pair<PageId, NotificationActionInvoked>> actions;
  // Small bounds, so that two waiting notifications or a batch of three already reach them. Limits
  // not named here keep their defaults.
  PageNotifications notes{notifier, timers,
                          [this](const PageId& page, const NotificationActionInvoked& action) {
                            actions.emplace_back(page, action);
                          },
                          "Velquor", NotificationLimits{.max_pending_per_page = 2, .max_batch = 3}};

  static Notification titled(std::string title, std::optional<std::int64_t> id = std::nullopt) {
    return Notification{.id = id, .title = std::move(title)};
  }
  static Notification later(std::string title, std::int64_t delay_ms, std::optional<std::int64_t> id = std::nullopt) {
    return Notification{.id = id, .title = std::move(title), .delay_ms = delay_ms};
  }
  // Shows a note that must be accepted and returns its number. A refusal fails the test with its
  // message and gives -1, so the test can run on.
  std::int64_t shown(const PageId& page, Notification note) {
    auto id = notes.notify(page, std::move(note));
    EXPECT_TRUE(id) << (id ? "" : id.error().message);
    return id.value_or(-1);
  }
  // Returns the message of an answer that must be a refusal. The early return matters, since
  // error() may not be read from an answer that holds a value. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns something.
  template <typename T>
  static std::string failure(const std::expected<T, bridge::Error>& answer) {
    EXPECT_FALSE(answer);
    if (answer) return "";
    EXPECT_EQ(answer.error().kind, bridge::ErrorKind::Failed);
    return answer.error().message;
  }
};

TEST_F(Notifications, ActionTypeAndChannelShapeTheNotification) {
  ASSERT_TRUE(notes.create_channel("main", {"alerts", "Price alerts", "", 5}));
  ASSERT_TRUE(notes.create_channel("main", {"digest", "Digest", "", 1}));
  ASSERT_TRUE(notes.register_action_types("main", {{"trade", {{"buy", "Buy"}, {"sell", "Sell"}}}}));
  shown("main", {.title = "AAPL", .body = "above 200", .channel = "alerts", .action_type = "trade"});
  shown("main", {.title = "Daily", .channel = "digest", .silent = true});
  ASSERT_EQ(notifier.shown.size(), 2u);
  // The channel's importance decides the urgency: 5 gives Critical here, and 1 gives Low for the
  // second note.
  const auto& first = notifier.shown[0].note;
  EXPECT_EQ(first.app_name, "Velquor");
  // The clickable default comes first, then the buttons of the action type in the order they were
  // registered.
  EXPECT_EQ(first.actions, (std::vector<std::pair<std::string, std::string>>{{"default", "Open"}, {"buy", "Buy"}, {"sell", "Sell"}}));
  EXPECT_EQ(first.urgency, ports::NoteUrgency::Critical);
  EXPECT_EQ(notifier.shown[1].note.urgency, ports::NoteUrgency::Low);
  EXPECT_TRUE(notifier.shown[1].note.silent);
  // Channels and action types are the page's own.
  EXPECT_EQ(failure(notes.notify("aux-1", {.title = "x", .channel = "alerts"})), "no notification channel alerts");
  EXPECT_EQ(failure(notes.notify("aux-1", {.title = "x", .action_type = "trade"})), "no action type trade");
  // The page's lists, in order of their ids.
  const auto channels = notes.list_channels("main");
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].id, "alerts");
  EXPECT_EQ(channels[1].importance, 1);
  EXPECT_TRUE(notes.list_channels("aux-1").empty());
  EXPECT_TRUE(notes.delete_channel("main", "alerts"));
  // The first call already removed it, so there is nothing left to delete.
  EXPECT_FALSE(notes.delete_channel("main", "alerts"));
}

TEST_F(Notifications, PerPageCountsAreBoundedAndABadBatchShowsNothing) {
  // A second object on the same fakes, with tighter limits. It gets an empty action callback, so
  // this test must not trigger any action.
  const NotificationLimits limits{.max_batch = 3, .max_channels_per_page = 2, .max_action_types_per_page = 1};
  PageNotifications bounded{notifier, timers, {}, "Velquor", limits};
  ASSERT_TRUE(bounded.create_channel("main", {"a", "A"}));
  ASSERT_TRUE(bounded.create_channel("main", {"b", "B"}));
  EXPECT_EQ(failure(bounded.create_channel("main", {"c", "C"})), "too many notification channels");
  EXPECT_TRUE(bounded.create_channel("main", {"b", "B again"})) << "replacing one is no new one";
  // Two types in one call already exceed the limit of one, though none was registered before.
  EXPECT_EQ(failure(bounded.register_action_types("main", {{"t1", {}}, {"t2", {}}})), "too many action types");
  EXPECT_EQ(failure(bounded.batch("main", std::vector<Notification>(4, titled("x")))), "too many notifications in one batch");
  // One unknown channel fails the whole batch, before any is shown.
  EXPECT_EQ(failure(bounded.batch("main", {titled("ok"), {.title = "bad", .channel = "zz"}})), "no notification channel zz");
  EXPECT_TRUE(notifier.shown.empty());
  // The first two go out at once and the third waits for its 50 ms, hence two shown and one
  // pending. Only "two" brings its own number, 9. The others are given numbers, which must differ.
  auto ids = bounded.batch("main", {titled("one"), titled("two", 9), later("three", 50)});
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 3u);
  EXPECT_EQ((*ids)[1], 9);
  EXPECT_NE((*ids)[0], (*ids)[2]);
  EXPECT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(bounded.pending("main").size(), 1u);
}

TEST_F(Notifications, ScheduledOnesWaitBoundedAndCanBeCancelled) {
  // A number chosen by the page is handed back unchanged.
  EXPECT_EQ(notes.schedule("main", later("a", 5000, 7)), 7);
  ASSERT_TRUE(notes.schedule("main", later("b", 9000)));
  EXPECT_EQ(failure(notes.schedule("main", later("c", 1))), "too many scheduled notifications; cancel some first");
  // The page is at its limit of two, yet this is accepted: number 7 is already waiting, so the
  // count stays the same.
  EXPECT_TRUE(notes.schedule("main", later("a again", 5000, 7))) << "one in place of another of its number";
  // Replacing also cancels the old timer. Otherwise there would be three, and the first "a" would
  // still appear.
  EXPECT_EQ(timers.timers.size(), 2u);
  EXPECT_EQ(timers.timers.rbegin()->second.first, 5000u);
  EXPECT_EQ(notes.pending("main").size(), 2u);
  EXPECT_EQ(notes.pending("main")[0].title, "b");
  EXPECT_TRUE(notes.pending("aux-1").empty());
  const std::int64_t seven[] = {7};
  // Cancelling must take the timer away too, which leaves "b" as the only one that can come due.
  notes.cancel("main", seven);
  EXPECT_EQ(timers.timers.size(), 1u);
  timers.fire_all();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].note.title, "b");
  EXPECT_TRUE(notes.pending("main").empty());
  // It counts as active as soon as it is handed to the notifier, although the service has not
  // answered yet.
  EXPECT_EQ(notes.active("main").size(), 1u);
}

TEST_F(Notifications, ActionsReachThePageThatShowedTheNotification) {
  shown("main", {.id = 5, .title = "a", .extra = R"({"sym":"AAPL"})"});
  // Both pages use number 5 on purpose: the number alone does not tell whose notification was
  // clicked.
  shown("aux-1", titled("b", 5));
  notifier.answer(0);
  notifier.answer(1);
  notifier.shown[0].on_action("default");
  notifier.shown[1].on_action("sell");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].first, "main");
  EXPECT_EQ(actions[0].second.id, 5);
  EXPECT_EQ(actions[0].second.action, "default");
  // The page's extra data comes back with the action exactly as it was given.
  EXPECT_EQ(actions[0].second.extra, R"({"sym":"AAPL"})");
  EXPECT_EQ(actions[1].first, "aux-1");
  EXPECT_EQ(actions[1].second.action, "sell");
  // Closed by the user: no longer active.
  notifier.shown[0].on_closed();
  EXPECT_TRUE(notes.active("main").empty());
  EXPECT_EQ(notes.active("aux-1").size(), 1u);
}

TEST_F(Notifications, RemovingClosesShownOnesAndOnesTheServiceHasNotAnsweredYet) {
  shown("main", titled("a", 1));
  shown("main", titled("b", 2));
  notifier.answer(0);
  const std::int64_t both[] = {1, 2};
  notes.remove_active("main", both);
  // Only the first has a service id by now. The second cannot be closed before its answer brings
  // one.
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100}));
  // The second is answered after its removal: it is closed at once.
  notifier.answer(1);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101}));
  // A click that arrives after the removal is dropped.
  notifier.shown[1].on_action("default");
  EXPECT_TRUE(actions.empty());
  // The same number again replaces the shown one.
  shown("main", titled("c", 3));
  notifier.answer(2);
  shown("main", titled("d", 3));
  // 102 is the service id of "c", which has to go when "d" takes over number 3.
  EXPECT_EQ(notifier.closed.back(), 102u);
}

TEST_F(Notifications, APageThatGoesLeavesNothingBehind) {
  // The page leaves one notification in each state: scheduled, answered and unanswered. Releasing
  // it cancels the timer, closes the answered one at once and closes the last as soon as its
  // answer comes.
  ASSERT_TRUE(notes.schedule("main", later("later", 60000)));
  shown("main", titled("now"));
  shown("main", titled("unanswered"));
  notifier.answer(0 + 0);
  shown("aux-1", titled("other page"));
  notes.release_page("main");
  EXPECT_TRUE(timers.timers.empty());
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100}));
  notifier.answer(1);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101}));
  notifier.shown[0].on_action("default");
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(notes.pending("main").size() + notes.active("main").size(), 0u);
  EXPECT_EQ(notes.active("aux-1").size(), 1u);
}

TEST_F(Notifications, AnEarlierDocumentsAnswersNeverReachTheNextPageInTheWindow) {
  // The old page's notification is still with a slow service when the window
  // shows the next document, which uses the same number.
  shown("main", {.id = 1, .title = "old", .extra = R"("old data")"});
  notes.release_page("main");
  shown("main", {.id = 1, .title = "new", .extra = R"("new data")"});
  notifier.answer(0);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100})) << "the old one is closed on its answer";
  notifier.shown[0].on_action("default");
  // The late close report must not take away the new notification, which has the same page and
  // number. The check for one active notification below proves it.
  notifier.shown[0].on_closed();
  EXPECT_TRUE(actions.empty()) << "a click on the old one reaches nobody";
  ASSERT_EQ(notes.active("main").size(), 1u);
  notifier.answer(1);
  const std::int64_t one[] = {1};
  notes.remove_active("main", one);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101})) << "the new one is its own";
}

TEST_F(Notifications, AWindowFloodingTheServiceIsToldToWaitAndOthersAreNot) {
  // Eight unanswered notifications fill the default bound, which the fixture leaves as it is. The
  // ninth is refused, alone or in a batch.
  for (int i = 0; i < 8; ++i) shown("main", titled("flood"));
  const std::string waiting = "too many notifications waiting for the desktop; try again later";
  EXPECT_EQ(failure(notes.notify("main", titled("one more"))), waiting);
  EXPECT_EQ(failure(notes.batch("main", {titled("a")})), waiting);
  // The bound is counted for each window, so another one can still show its own.
  shown("aux-1", titled("other window"));
  // A scheduled one that comes due meanwhile is dropped, not queued.
  ASSERT_TRUE(notes.schedule("main", later("due", 10, 77)));
  timers.fire_all();
  // Eight from the flood and one from the other window; the scheduled one that came due was not
  // added.
  EXPECT_EQ(notifier.shown.size(), 9u);
  EXPECT_TRUE(notes.pending("main").empty());
  // A reload does not reset the bound: the service still has them all.
  notes.release_page("main");
  EXPECT_EQ(failure(notes.notify("main", titled("after reload"))), waiting);
  // Each answer, also a refusal, makes room for one more.
  notifier.answer(0);
  // An empty id is the service's refusal. With the answer above, eight waiting become six, so two
  // more fit and the third is refused again.
  notifier.shown[1].on_shown(std::nullopt);
  shown("main", titled("room again"));
  shown("main", titled("room again"));
  EXPECT_EQ(failure(notes.notify("main", titled("full again"))), waiting);
}

}  // namespace
}  // namespace velquor::desktop
