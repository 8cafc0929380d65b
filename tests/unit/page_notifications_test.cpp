// Notifications of pages: what reaches the notifier, timers, bounds, actions
// routed to the page that showed the notification, and release with the page.

#include <gtest/gtest.h>

#include "desktop/page_notifications.hpp"

namespace velquor::desktop {
namespace {

using nlohmann::json;

// Tests page notifications against a fake notifier that keeps each note with its callbacks and
// fake timers that hold their tasks, so a test decides when the desktop answers, the user acts or
// a delay ends. A call either sends a note at once or leaves it waiting on a timer. Once sent, a
// note has no service id until the test answers it, and actions on it come out in the events list.
// The tests remove notes or release their page in these different states and check what is closed,
// cancelled or ignored.
class FakePageNotifier final : public ports::PageNotifier {
 public:
  struct Shown {
    ports::PageNote note;
    // The callback types are written with PageNotifier in front because this struct has the same
    // name as one of them and would hide it.
    PageNotifier::Shown on_shown;
    PageNotifier::Action on_action;
    PageNotifier::Closed on_closed;
  };
  // Nothing is answered here, so each note stays waiting for the service until a test runs its
  // on_shown.
  void show_page_note(const ports::PageNote& note, PageNotifier::Shown on_shown, Action on_action,
                      Closed on_closed) override {
    shown.push_back({note, std::move(on_shown), std::move(on_action), std::move(on_closed)});
  }
  // Only records the service's id. It does not run on_closed, so a test that wants that callback
  // calls it directly.
  void close_page_note(std::uint32_t id) override { closed.push_back(id); }
  // The service answers the n-th notification with id 100 + n.
  void answer(std::size_t n) { shown.at(n).on_shown(static_cast<std::uint32_t>(100 + n)); }

  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;
};

class FakeTimers final : public ports::Timers {
 public:
  // The delay is stored for checking and is not waited for. Tasks run only from fire_all.
  TimerId start(std::uint64_t delay_ms, std::function<void()> task) override {
    timers[++last] = {delay_ms, std::move(task)};
    return last;
  }
  void cancel(TimerId id) override { timers.erase(id); }
  void fire_all() {
    // The map is emptied before any task runs, so a task that starts or cancels a timer changes
    // the new map and not the one being walked.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [id, timer] : due) timer.second();
  }
  TimerId last = 0;
  std::map<TimerId, std::pair<std::uint64_t, std::function<void()>>> timers;
};

struct Notifications : ::testing::Test {
  FakePageNotifier notifier;
  FakeTimers timers;
  std::vector<std::tuple<PageId, std::string, json>> events;
  // Two scheduled notes per page and three per batch are set here. The bound on notes waiting for
  // the service is left at its default, which the flooding test finds to be 8.
  PageNotifications notes{notifier, timers,
                          [this](PageId page, std::string_view event, const json& payload) {
                            events.emplace_back(page, std::string(event), payload);
                          },
                          "Velquor", NotificationLimits{.max_pending_per_page = 2, .max_batch = 3}};

  // Gives the whole answer, or JSON null after a recorded failure.
  json ok(std::string_view operation, PageId page, const json& args) {
    auto answer = notes.call(operation, page, args);
    EXPECT_TRUE(answer) << operation << ": " << (answer ? "" : answer.error().message);
    return answer ? *answer : json();
  }
  std::string error(std::string_view operation, PageId page, const json& args) {
    auto answer = notes.call(operation, page, args);
    EXPECT_FALSE(answer) << operation;
    return answer ? "" : answer.error().message;
  }
};

TEST_F(Notifications, PermissionIsAlwaysGranted) {
  // This operation answers with a boolean, while the four below answer with a word.
  EXPECT_EQ(ok("is_permission_granted", "main", json::object()), true);
  for (std::string_view op : {"request_permission", "request_permissions", "permission_state", "check_permissions"})
    EXPECT_EQ(ok(op, "main", json::object()), "granted") << op;
}

TEST_F(Notifications, ActionTypeAndChannelShapeTheNotification) {
  // Importance decides the urgency of notes sent on the channel: 5 comes out as Critical and 1 as
  // Low.
  ok("create_channel", "main", {{"id", "alerts"}, {"name", "Price alerts"}, {"importance", 5}});
  ok("create_channel", "main", {{"id", "digest"}, {"name", "Digest"}, {"importance", 1}});
  ok("register_action_types", "main",
     {{"types", {{{"id", "trade"}, {"actions", {{{"id", "buy"}, {"title", "Buy"}}, {{"id", "sell"}, {"title", "Sell"}}}}}}}});
  ok("notify", "main", {{"title", "AAPL"}, {"body", "above 200"}, {"channel", "alerts"}, {"action_type", "trade"}});
  ok("notify", "main", {{"title", "Daily"}, {"channel", "digest"}, {"silent", true}});
  ASSERT_EQ(notifier.shown.size(), 2u);
  const auto& first = notifier.shown[0].note;
  EXPECT_EQ(first.app_name, "Velquor");
  // A "default" action titled "Open" is put in front of those from the action type, so a type with
  // two actions gives three.
  EXPECT_EQ(first.actions, (std::vector<std::pair<std::string, std::string>>{{"default", "Open"}, {"buy", "Buy"}, {"sell", "Sell"}}));
  EXPECT_EQ(first.urgency, ports::NoteUrgency::Critical);
  EXPECT_EQ(notifier.shown[1].note.urgency, ports::NoteUrgency::Low);
  EXPECT_TRUE(notifier.shown[1].note.silent);
  // Channels and action types are the page's own.
  EXPECT_EQ(error("notify", "aux-1", {{"title", "x"}, {"channel", "alerts"}}), "no notification channel alerts");
  EXPECT_EQ(error("notify", "aux-1", {{"title", "x"}, {"action_type", "trade"}}), "no action type trade");
}

TEST_F(Notifications, ArgumentErrors) {
  // The batch of four bare numbers is refused for its size before its entries are looked at. In
  // the next batch the first entry is good and the second has no title, so all must be checked
  // before one is shown. An action cannot be called "default", the id that notify uses for its
  // own.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"notify", json::object(), "invalid args for command notify: missing required key title"},
      {"notify", {{"title", 1}}, "invalid args for command notify: expected a string for key title"},
      {"notify", {{"title", "t"}, {"id", -1}}, "invalid args for command notify: expected an integer in range for key id"},
      {"notify", {{"title", "t"}, {"id", 1.5}}, "invalid args for command notify: expected an integer in range for key id"},
      {"schedule", {{"title", "t"}}, "invalid args for command schedule: missing required key delay_ms"},
      {"schedule", {{"title", "t"}, {"delay_ms", 0}}, "invalid args for command schedule: expected an integer in range for key delay_ms"},
      {"batch", json::object(), "invalid args for command batch: missing required key notifications"},
      {"batch", {{"notifications", {1, 2, 3, 4}}}, "too many notifications in one batch"},
      {"batch", {{"notifications", {{{"title", "a"}}, {{"body", "b"}}}}}, "invalid args for command batch: missing required key title"},
      {"cancel", {{"ids", {1, "2"}}}, "invalid args for command cancel: expected an array of integers for key ids"},
      {"create_channel", {{"id", "a b"}, {"name", "x"}}, "invalid args for command create_channel: expected 1 to 64 letters, digits, '.', '_' or '-' for key id"},
      {"create_channel", {{"id", "a"}, {"name", "x"}, {"importance", 9}}, "invalid args for command create_channel: expected an integer in range for key importance"},
      {"register_action_types", {{"types", {{{"id", "t"}, {"actions", {{{"id", "default"}, {"title", "x"}}}}}}}},
       "invalid args for command register_action_types: expected actions with an id and a title for key types"},
  };
  for (const auto& [operation, args, message] : cases) EXPECT_EQ(error(operation, "main", args), message) << operation << " " << args;
  // A bad batch shows none of it.
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(Notifications, ScheduledOnesWaitBoundedAndCanBeCancelled) {
  EXPECT_EQ(ok("schedule", "main", {{"title", "a"}, {"delay_ms", 5000}, {"id", 7}}), (json{{"id", 7}}));
  ok("schedule", "main", {{"title", "b"}, {"delay_ms", 9000}});
  // Two are already waiting, which is the limit set in the fixture.
  EXPECT_EQ(error("schedule", "main", {{"title", "c"}, {"delay_ms", 1}}), "too many scheduled notifications; cancel some first");
  EXPECT_EQ(timers.timers.size(), 2u);
  // The map is ordered by timer id, so its first entry is the note scheduled first, with its delay
  // passed on unchanged.
  EXPECT_EQ(timers.timers.begin()->second.first, 5000u);
  EXPECT_EQ(ok("pending", "main", json::object()).size(), 2u);
  EXPECT_EQ(ok("pending", "aux-1", json::object()), json::array());
  ok("cancel", "main", {{"ids", {7}}});
  // Cancelling has to stop the timer too and not just forget the note, or "a" would still appear
  // when the timers fire.
  EXPECT_EQ(timers.timers.size(), 1u);
  timers.fire_all();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].note.title, "b");
  EXPECT_EQ(notes.pending("main"), 0u);
  // A note counts as active as soon as it is sent. The service has not answered this one.
  EXPECT_EQ(notes.active("main"), 1u);
}

TEST_F(Notifications, ActionsReachThePageThatShowedTheNotification) {
  ok("notify", "main", {{"title", "a"}, {"id", 5}, {"extra", {{"sym", "AAPL"}}}});
  // Both pages use number 5. Numbers belong to a page, so neither note replaces the other.
  ok("notify", "aux-1", {{"title", "b"}, {"id", 5}});
  notifier.answer(0);
  notifier.answer(1);
  notifier.shown[0].on_action("default");
  notifier.shown[1].on_action("sell");
  ASSERT_EQ(events.size(), 2u);
  // The page gets back its own number and the extra data it sent along, not the service's id 100.
  EXPECT_EQ(events[0], std::make_tuple(PageId("main"), std::string(kNotificationActionEvent),
                                       json{{"id", 5}, {"action", "default"}, {"extra", {{"sym", "AAPL"}}}}));
  EXPECT_EQ(std::get<0>(events[1]), "aux-1");
  // Closed by the user: no longer active.
  notifier.shown[0].on_closed();
  EXPECT_EQ(ok("active", "main", json::object()), json::array());
  EXPECT_EQ(ok("active", "aux-1", json::object()).size(), 1u);
}

TEST_F(Notifications, RemovingClosesShownOnesAndOnesTheServiceHasNotAnsweredYet) {
  ok("notify", "main", {{"title", "a"}, {"id", 1}});
  ok("notify", "main", {{"title", "b"}, {"id", 2}});
  notifier.answer(0);
  ok("remove_active", "main", {{"ids", {1, 2}}});
  // Only the first note has a service id so far, so it is the only one that can be closed yet.
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100}));
  // The second is answered after its removal: it is closed at once.
  notifier.answer(1);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101}));
  // An action on a removed note must not reach the page, even though the notifier still holds its
  // callback.
  notifier.shown[1].on_action("default");
  EXPECT_TRUE(events.empty());
  // The same number again replaces the shown one.
  ok("notify", "main", {{"title", "c"}, {"id", 3}});
  notifier.answer(2);
  ok("notify", "main", {{"title", "d"}, {"id", 3}});
  // The earlier note is closed when its replacement is sent, before the service has answered the
  // new one.
  EXPECT_EQ(notifier.closed.back(), 102u);
}

TEST_F(Notifications, APageThatGoesLeavesNothingBehind) {
  ok("schedule", "main", {{"title", "later"}, {"delay_ms", 60000}});
  ok("notify", "main", {{"title", "now"}});
  ok("notify", "main", {{"title", "unanswered"}});
  // Leaves the page with one note in each state: one on a timer, one shown with id 100 and one
  // still unanswered.
  notifier.answer(0 + 0);
  ok("notify", "aux-1", {{"title", "other page"}});
  notes.release_page("main");
  EXPECT_TRUE(timers.timers.empty());
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100}));
  notifier.answer(1);
  // The answer came after the page had gone, so the note is closed as soon as its id is known.
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101}));
  notifier.shown[0].on_action("default");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(notes.pending("main") + notes.active("main"), 0u);
  EXPECT_EQ(notes.active("aux-1"), 1u);
}

TEST_F(Notifications, AnEarlierDocumentsAnswersNeverReachTheNextPageInTheWindow) {
  // The old page's notification is still with a slow service when the window
  // shows the next document, which uses the same number.
  ok("notify", "main", {{"title", "old"}, {"id", 1}, {"extra", "old data"}});
  notes.release_page("main");
  // The page name and the number both match the old note, so neither is enough to tell whose
  // answer comes in next.
  ok("notify", "main", {{"title", "new"}, {"id", 1}, {"extra", "new data"}});
  notifier.answer(0);
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100})) << "the old one is closed on its answer";
  notifier.shown[0].on_action("default");
  // If this late callback went by the number, it would drop the new note, and the active count
  // below would be 0.
  notifier.shown[0].on_closed();
  EXPECT_TRUE(events.empty()) << "a click on the old one reaches nobody";
  ASSERT_EQ(notes.active("main"), 1u);
  notifier.answer(1);
  ok("remove_active", "main", {{"ids", {1}}});
  EXPECT_EQ(notifier.closed, (std::vector<std::uint32_t>{100, 101})) << "the new one is its own";
}

TEST_F(Notifications, AWindowFloodingTheServiceIsToldToWaitAndOthersAreNot) {
  // None of these is answered, so all eight count as waiting and fill the bound.
  for (int i = 0; i < 8; ++i) ok("notify", "main", {{"title", "flood"}});
  const std::string waiting = "too many notifications waiting for the desktop; try again later";
  EXPECT_EQ(error("notify", "main", {{"title", "one more"}}), waiting);
  EXPECT_EQ(error("batch", "main", {{"notifications", {{{"title", "a"}}}}}), waiting);
  ok("notify", "aux-1", {{"title", "other window"}});
  // A scheduled one that comes due meanwhile is dropped, not queued.
  ok("schedule", "main", {{"title", "due"}, {"delay_ms", 10}, {"id", 77}});
  timers.fire_all();
  // Eight from the flood and one from the other window. The scheduled note that came due is not
  // among them.
  EXPECT_EQ(notifier.shown.size(), 9u);
  EXPECT_EQ(ok("pending", "main", json::object()), json::array());
  // A reload does not reset the bound: the service still has them all.
  notes.release_page("main");
  EXPECT_EQ(error("notify", "main", {{"title", "after reload"}}), waiting);
  // Each answer, also a refusal, makes room for one more.
  notifier.answer(0);
  notifier.shown[1].on_shown(std::nullopt);
  ok("notify", "main", {{"title", "room again"}});
  ok("notify", "main", {{"title", "room again"}});
  // Two answers made room for exactly two notes, so the third is refused.
  EXPECT_EQ(error("notify", "main", {{"title", "full again"}}), waiting);
}

}  // namespace
}  // namespace velquor::desktop
