// Pages' notifications as toasts: the notifier's reports with a toast
// service of the test's, the toast document, and the system's service under
// Wine.

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/page_notifier.hpp"
#include "platform/win32/toast_xml.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace testing;

// A toast service that records what it is asked and lets the test play the
// system's part, from any thread.
class FakeToastService final : public ToastService {
 public:
  struct Shown {
    std::uint32_t id;
    PageToast toast;
    PageToastHandlers handlers;
  };

  // Plain toasts play no part in these tests, so this half of the interface refuses and records
  // nothing.
  ports::ToastOutcome show(const ports::Toast&, ports::Notifier::ClickHandler) override {
    return ports::ToastOutcome::Refused;
  }
  // The refusal comes before any recording, so a refused toast leaves no trace in followed or
  // shown. The duplicate check covers ids still followed; one that forget_page() has erased would
  // pass again.
  ports::ToastOutcome show_page(std::uint32_t id, const PageToast& toast, PageToastHandlers handlers) override {
    if (refuse) return ports::ToastOutcome::Refused;
    EXPECT_FALSE(followed.contains(id)) << "id " << id << " given twice";
    followed[id] = Shown{id, toast, std::move(handlers)};
    shown.push_back(id);
    return ports::ToastOutcome::Shown;
  }
  // This records the request and does nothing else: the entry stays followed and no dismissal is
  // sent. A close that the page then hears of must come from the notifier itself.
  void hide_page(std::uint32_t id) override { hidden.push_back(id); }
  void forget_page(std::uint32_t id) override {
    forgotten.push_back(id);
    followed.erase(id);
  }

  // The system's news about a toast, sent from a thread of its own.
  void activate(std::uint32_t id, std::string arguments) {
    // The handler is copied out because the notifier may forget the toast and erase its entry. The
    // join means the handler has finished when activate() returns, which lets a test check what
    // was reported before the main loop runs. An id not followed makes at() throw.
    auto handler = followed.at(id).handlers.on_activated;
    std::thread([&] { handler(arguments); }).join();
  }
  void dismiss(std::uint32_t id, ToastDismissal dismissal) {
    auto handler = followed.at(id).handlers.on_dismissed;
    std::thread([&] { handler(dismissal); }).join();
  }

  bool refuse = false;
  std::map<std::uint32_t, Shown> followed;
  std::vector<std::uint32_t> shown;
  std::vector<std::uint32_t> hidden;
  std::vector<std::uint32_t> forgotten;
};

// What one note reported, and on which thread.
struct Reports {
  // One entry for each report, with nullopt standing for a refused note; the size therefore shows
  // both that a report came and that it came once.
  std::vector<std::optional<std::uint32_t>> shown;
  std::vector<std::string> actions;
  int closed = 0;
  bool off_main_thread = false;
};

// The toast service is declared before the notifier that is created on it, so it is destroyed
// after it. The order of these two members matters.
struct NotifierFixture {
  explicit NotifierFixture(Win32PageNotifier::Limits limits = {}) {
    auto created = Win32PageNotifier::create(toasts, "ai.velquor.desktop", limits);
    // A constructor cannot use ASSERT_TRUE, which returns from its function, so a failed create()
    // is thrown and fails the test that way.
    if (!created) throw std::runtime_error(created.error());
    notifier = std::move(*created);
  }
  // Shows a note whose reports go to `into`.
  void show(const ports::PageNote& note, Reports& into) {
    // The calling thread is taken as the main one. Each callback compares itself with it, so a
    // report made straight from a toast's own thread sets off_main_thread. The reports are held by
    // reference and must still exist when the loop is pumped.
    const DWORD main = ::GetCurrentThreadId();
    auto check = [&into, main] {
      if (::GetCurrentThreadId() != main) into.off_main_thread = true;
    };
    notifier->show_page_note(
        note, [&into, check](std::optional<std::uint32_t> id) { check(), into.shown.push_back(id); },
        [&into, check](std::string_view key) { check(), into.actions.emplace_back(key); },
        [&into, check] { check(), ++into.closed; });
  }
  // The condition is never met, so the loop is pumped for the whole 50 ms. That serves both to let
  // queued reports arrive and to show that none do.
  void settle() { pump_until([] { return false; }, std::chrono::milliseconds(50)); }

  FakeToastService toasts;
  std::unique_ptr<Win32PageNotifier> notifier;
};

// The second text is what becomes the toast's title: the first test finds "AAPL" there, not
// "Velquor".
ports::PageNote note_with(std::vector<std::pair<std::string, std::string>> actions) {
  return ports::PageNote{"Velquor", "AAPL", "crossed 200", std::move(actions), ports::NoteUrgency::Normal, false};
}

TEST(PageNotifierTest, ShownLaterWithOwnIdsOrNothingWhenRefused) {
  NotifierFixture fixture;
  Reports first, second, refused;
  fixture.show(note_with({}), first);
  fixture.show(note_with({}), second);
  // Both notes are still waiting here, as nothing has pumped the loop. A caller can thus finish
  // its own bookkeeping before the first callback comes.
  EXPECT_TRUE(first.shown.empty()) << "never inside show_page_note()";
  fixture.settle();
  ASSERT_EQ(first.shown.size(), 1u);
  ASSERT_EQ(second.shown.size(), 1u);
  EXPECT_EQ(first.shown[0], std::optional<std::uint32_t>(1));
  EXPECT_EQ(second.shown[0], std::optional<std::uint32_t>(2));
  EXPECT_EQ(fixture.toasts.followed.at(1).toast.sender_id, "ai.velquor.desktop");
  EXPECT_EQ(fixture.toasts.followed.at(1).toast.title, "AAPL");

  // The first two toasts stay followed while the service turns to refusing. The new note gets a
  // single nullopt, and no close: what was not shown cannot be closed.
  fixture.toasts.refuse = true;
  fixture.show(note_with({}), refused);
  fixture.settle();
  EXPECT_EQ(refused.shown, std::vector<std::optional<std::uint32_t>>{std::nullopt});
  EXPECT_EQ(refused.closed, 0);
}

TEST(PageNotifierTest, ClicksReportTheNotesOwnActionOnTheMainThreadThenClosed) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> actions;
    std::string arguments;
    std::vector<std::string> buttons;  // what the toast shows
    std::vector<std::string> reported;
  };
  // The "default" action gets no button, so button numbers count the other actions from 0. With
  // default, snooze and sell, "button:1" is therefore sell, the third action of the note. With six
  // plain actions, "button:4" is e, the last of the five shown.
  const std::vector<Case> cases{
      {{{"default", "Open"}, {"snooze", "Snooze"}, {"sell", "Sell"}}, "button:1", {"Snooze", "Sell"}, {"sell"}},
      {{{"default", "Open"}, {"snooze", "Snooze"}}, "body", {"Snooze"}, {"default"}},
      // Without "default", a click on the toast only closes it.
      {{{"snooze", "Snooze"}}, "body", {"Snooze"}, {}},
      // Past five buttons the rest are not shown.
      {{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}}, "button:4",
       {"A", "B", "C", "D", "E"}, {"e"}},
  };
  // A new fixture for each case starts the ids and the forgotten list afresh, so the checks below
  // can compare whole lists.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    NotifierFixture fixture;
    Reports reports;
    fixture.show(note_with(cases[i].actions), reports);
    fixture.settle();
    ASSERT_EQ(reports.shown.size(), 1u) << "case " << i;
    const std::uint32_t id = *reports.shown[0];
    EXPECT_EQ(fixture.toasts.followed.at(id).toast.buttons, cases[i].buttons) << "case " << i;
    fixture.toasts.activate(id, cases[i].arguments);
    // The handler has already run on its own thread by now, so an empty list means the click was
    // queued and not reported from there.
    EXPECT_TRUE(reports.actions.empty()) << "case " << i << ": reported on the main thread's loop only";
    fixture.settle();
    EXPECT_EQ(reports.actions, cases[i].reported) << "case " << i;
    EXPECT_EQ(reports.closed, 1) << "case " << i;
    EXPECT_FALSE(reports.off_main_thread) << "case " << i;
    // A click ends the note: the service is told once to stop following it, without a dismissal
    // from the system.
    EXPECT_EQ(fixture.toasts.forgotten, std::vector<std::uint32_t>{id}) << "case " << i;
  }
}

TEST(PageNotifierTest, ArgumentsThatAreNotOursAreIgnored) {
  NotifierFixture fixture;
  Reports reports;
  // The two buttons are snooze at 0 and sell at 1, so valid arguments are "body", "button:0" and
  // "button:1" and nothing else.
  fixture.show(note_with({{"default", "Open"}, {"snooze", "Snooze"}, {"sell", "Sell"}}), reports);
  fixture.settle();
  const std::uint32_t id = *reports.shown.at(0);
  // Another note's button, the page's own keys and labels, near misses.
  using namespace std::string_literals;
  // "button:2" is the first number past the end. "button:4294967297" is 2^32 + 1, which would wrap
  // to 1 in 32 bits and pass for sell. The s suffix keeps the zero character in the last one, nine
  // characters in all, where a plain C string would end early and match "button:1".
  for (const std::string& forged : {"button:2"s, "button:5"s, "button:01"s, "button:+1"s, "button:-1"s,
                                   "button:1x"s, "button:"s, "button:4294967297"s, "sell"s, "Sell"s, "default"s,
                                   ""s, "body "s, " body"s, "BODY"s, "button:1\0"s}) {
    fixture.toasts.activate(id, forged);
    fixture.settle();
    EXPECT_TRUE(reports.actions.empty()) << "'" << forged << "'";
    EXPECT_EQ(reports.closed, 0) << "'" << forged << "'";
  }
  // The note has survived all the ignored arguments, and a proper one still works: button 0 is
  // snooze, as "default" is not counted.
  fixture.toasts.activate(id, "button:0");
  fixture.settle();
  EXPECT_EQ(reports.actions, std::vector<std::string>{"snooze"});
}

TEST(PageNotifierTest, ClosedOnceWhetherDismissedOrClosedByThePage) {
  NotifierFixture fixture;
  Reports by_user, timed_out, failed;
  fixture.show(note_with({}), by_user);
  fixture.show(note_with({{"default", "Open"}}), timed_out);
  fixture.show(note_with({}), failed);
  fixture.settle();
  const std::uint32_t user_id = *by_user.shown.at(0), timed_id = *timed_out.shown.at(0), failed_id = *failed.shown.at(0);

  fixture.toasts.dismiss(user_id, ToastDismissal::UserCanceled);
  // A toast that failed after it was shown counts as closed for the page, just like one the user
  // dismissed.
  fixture.toasts.dismiss(failed_id, ToastDismissal::Failed);
  fixture.settle();
  EXPECT_EQ(by_user.closed, 1);
  EXPECT_EQ(failed.closed, 1);

  // Timed out: over for the page; what the system might send afterwards is
  // not reported again.
  const PageToastHandlers late = fixture.toasts.followed.at(timed_id).handlers;
  fixture.toasts.dismiss(timed_id, ToastDismissal::TimedOut);
  fixture.settle();
  EXPECT_EQ(timed_out.closed, 1);
  // The order is that of the dismissals, not of showing: the timed out note was shown second but
  // is forgotten last.
  EXPECT_EQ(fixture.toasts.forgotten, (std::vector<std::uint32_t>{user_id, failed_id, timed_id}));
  // The saved handlers are called directly, since dismiss() and activate() look the id up in
  // followed, and forget_page() has erased it there.
  late.on_activated("body");
  late.on_dismissed(ToastDismissal::UserCanceled);
  fixture.settle();
  EXPECT_TRUE(timed_out.actions.empty());
  EXPECT_EQ(timed_out.closed, 1);

  // Closed by the page from inside a callback: queued, hidden afterwards,
  // reported once even when the system's own word follows.
  NotifierFixture second;
  Reports closing;
  second.show(note_with({{"default", "Open"}}), closing);
  second.settle();
  const std::uint32_t id = *closing.shown.at(0);
  bool hidden_inside = false;
  // This note exists for its first callback, which closes the earlier note from inside the loop.
  // Whether hide_page() has been called is sampled right after close_page_note() returns, while
  // the callback is still running.
  second.notifier->show_page_note(
      note_with({}),
      [&](std::optional<std::uint32_t>) {
        second.notifier->close_page_note(id);
        hidden_inside = !second.toasts.hidden.empty();
      },
      nullptr, nullptr);
  // The copy is taken before the loop runs, while the entry is certain to be there; it can then
  // stand for the system's late answer to the hiding.
  auto dismissed_handler = second.toasts.followed.at(id).handlers.on_dismissed;
  second.settle();
  EXPECT_FALSE(hidden_inside);
  EXPECT_EQ(second.toasts.hidden, std::vector<std::uint32_t>{id});
  EXPECT_EQ(closing.closed, 1);
  dismissed_handler(ToastDismissal::ApplicationHidden);
  second.notifier->close_page_note(id);
  second.settle();
  EXPECT_EQ(closing.closed, 1);
  EXPECT_EQ(second.toasts.hidden.size(), 1u) << "an id no longer followed is ignored";
}

TEST(PageNotifierTest, WaitingAndFollowedNotesAreBounded) {
  // At most two notes may wait for the loop and at most three may be followed once shown.
  NotifierFixture fixture(Win32PageNotifier::Limits{2, 3});
  std::vector<Reports> reports(6);
  // All three are asked for before the loop runs, so the third finds two already waiting.
  for (std::size_t i = 0; i < 3; ++i) fixture.show(note_with({}), reports[i]);
  fixture.settle();
  EXPECT_EQ(reports[0].shown.at(0), std::optional<std::uint32_t>(1));
  EXPECT_EQ(reports[1].shown.at(0), std::optional<std::uint32_t>(2));
  EXPECT_EQ(reports[2].shown.at(0), std::nullopt) << "a third waiting note is refused";
  EXPECT_EQ(fixture.toasts.shown.size(), 2u);

  // Beyond three followed, the oldest is let go: reported closed, and the
  // service stops following it.
  for (std::size_t i = 3; i < 6; ++i) {
    // Settling after each note keeps the waiting bound out of play. Ids 1 and 2 are followed at
    // first; reports[3] makes three, reports[4] pushes out 1 and reports[5] pushes out 2, which
    // leaves three.
    fixture.show(note_with({}), reports[i]);
    fixture.settle();
  }
  EXPECT_EQ(reports[0].closed, 1);
  EXPECT_EQ(reports[1].closed, 1);
  EXPECT_EQ(reports[3].closed, 0);
  EXPECT_EQ(fixture.toasts.forgotten, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(fixture.toasts.followed.size(), 3u);
}

TEST(PageToastXmlTest, EveryPageTextIsEscapedAndTheArgumentsAreOurs) {
  // The labels try to end their attribute early and to bring in an action of their own. The body
  // ends in a control character that XML 1.0 does not allow even as a reference, so it has to be
  // dropped, not escaped.
  PageToast toast{"ai.velquor.desktop",
                  "<b>AAPL</b> & co",
                  "it's \"up\"\x01",
                  {"Sell\" arguments=\"button:0", "<action content='x' arguments='body'/>"},
                  ports::NoteUrgency::Normal,
                  false};
  // Both labels stay inside their content attribute, and the arguments come from the button's
  // position, so a page cannot choose what a click sends back.
  EXPECT_EQ(page_toast_xml(toast),
            "<toast launch=\"body\"><visual><binding template=\"ToastGeneric\">"
            "<text>&lt;b&gt;AAPL&lt;/b&gt; &amp; co</text><text>it&apos;s &quot;up&quot;</text>"
            "</binding></visual><actions>"
            "<action content=\"Sell&quot; arguments=&quot;button:0\" arguments=\"button:0\"/>"
            "<action content=\"&lt;action content=&apos;x&apos; arguments=&apos;body&apos;/&gt;\" "
            "arguments=\"button:1\"/></actions></toast>");

  struct Case {
    ports::NoteUrgency urgency;
    bool silent;
    std::string expected;
  };
  const std::string body = "<visual><binding template=\"ToastGeneric\"><text>t</text><text>b</text></binding></visual>";
  // Without buttons there is no actions element at all. Low urgency adds nothing to the document,
  // silence adds the audio element, and critical urgency changes the attributes of the toast
  // itself.
  const std::vector<Case> cases{
      {ports::NoteUrgency::Low, false, "<toast launch=\"body\">" + body + "</toast>"},
      {ports::NoteUrgency::Normal, true, "<toast launch=\"body\">" + body + "<audio silent=\"true\"/></toast>"},
      {ports::NoteUrgency::Critical, false,
       "<toast launch=\"body\" duration=\"long\" scenario=\"urgent\">" + body + "</toast>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_toast_xml(PageToast{"s", "t", "b", {}, c.urgency, c.silent}), c.expected);
}

TEST(PageNotifierTest, WithTheSystemsServiceUnderWineNotesAreRefusedCleanly) {
  WinRtToastService toasts;
  auto notifier = Win32PageNotifier::create(toasts, "ai.velquor.desktop");
  ASSERT_TRUE(notifier) << notifier.error();
  std::vector<std::optional<std::uint32_t>> shown;
  int closed = 0;
  (*notifier)->show_page_note(note_with({{"default", "Open"}, {"a", "A"}}),
                              [&](std::optional<std::uint32_t> id) { shown.push_back(id); }, nullptr,
                              [&] { ++closed; });
  ASSERT_TRUE(pump_until([&] { return !shown.empty(); }));
  std::printf("page toast under this system: %s\n",
              shown[0] ? "shown" : toasts.last_refusal().c_str());
  // Either answer passes, as it depends on the system. A refusal must leave its reason behind, and
  // a toast that was shown must report its close when the page asks for it.
  if (!shown[0]) {
    EXPECT_FALSE(toasts.last_refusal().empty());
  } else {
    (*notifier)->close_page_note(*shown[0]);
    EXPECT_TRUE(pump_until([&] { return closed == 1; }));
  }
}

}  // namespace
}  // namespace velquor::platform::win32
