/*
 * Runs page operations through an app::Shell built on fakes and checks the answers, the refusals
 * and what reached the desktop. A call goes in as a page in a named window, the shell answers it
 * with the help of FakeDesktop, and the test then compares the answer with what FakeDesktop
 * recorded. Listeners and resources belong to a page label, so on_page_gone ends them while other
 * pages keep theirs. GoogleTest makes a new fixture for each test, so no listener, resource or
 * window state carries over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "desktop/shortcuts.hpp"
#include "bridge/event_hub.hpp"
#include "fake/shell_fixture.hpp"
#include "ports/desktop_windows.hpp"
#include "ports/page_channel.hpp"
#include "ports/known_directories.hpp"

namespace velquor {
namespace {

using nlohmann::json;

// The desktop as the operations see it: fixed facts, and a record of what was
// pushed into which page and asked of which window.
class FakeDesktop final : public ports::DesktopWindows,
                          public ports::PageChannel,
                          public ports::KnownDirectories {
 public:
  // The label goes into the title so that a test can tell which window was read. The always_on_top
  // fact comes from the set that set_always_on_top changes, so a write made through one operation
  // can be read back through another.
  std::optional<ports::WindowFacts> window(std::string_view label) const override {
    if (label == "aux-3") return std::nullopt;  // not made yet
    ports::WindowFacts facts;
    facts.title = "T " + std::string(label);
    // Four different numbers, so an answer that mixed up position and size would show: the inner
    // size must come out as 300 by 200.
    facts.inner = {10, 20, 300, 200};
    facts.always_on_top = on_top.contains(std::string(label));
    return facts;
  }
  std::vector<ports::Monitor> monitors() const override {
    // Two monitors side by side: left covers x from 0 to 999, right from 1000 to 1799. The primary
    // one is listed second, so an answer that merely took the first would fail.
    return {{"left", {0, 0, 1000, 800}, {0, 0, 1000, 780}, 1, false},
            {"right", {1000, 0, 800, 600}, {1000, 0, 800, 600}, 2, true}};
  }
  std::optional<ports::Point> cursor_position() const override { return ports::Point{5, 6}; }
  bool toggle_maximize(std::string_view label) override {
    asked.push_back("toggle_maximize " + std::string(label));
    return true;
  }
  bool set_always_on_top(std::string_view label, bool on) override {
    if (on) on_top.insert(std::string(label));
    else on_top.erase(std::string(label));
    return true;
  }
  std::optional<ports::Rect> webview_bounds(std::string_view) const override { return ports::Rect{0, 0, 3, 4}; }
  std::optional<bool> toggle_inspector(std::string_view) override { return true; }
  // Messages are kept parsed, so comparisons do not depend on key order or spacing, and text that
  // is not JSON throws here.
  void push(std::string_view label, std::string_view message) override {
    pushed.emplace_back(std::string(label), json::parse(message));
  }
  // Home is the one directory this desktop knows. The others give nullopt, which path.directory
  // answers with null and not with an error.
  std::optional<std::string> path(ports::KnownDirectory d) const override {
    if (d == ports::KnownDirectory::Home) return "/home/u";
    return std::nullopt;
  }

  // Labels now on top. An empty set also serves as proof that a refused window.set_always_on_top
  // never reached the desktop.
  std::set<std::string> on_top;
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, json>> pushed;
};

class PageOperations : public ::testing::Test {
 protected:
  // The directory is set first, because the shell is handed system and must find it ready from its
  // construction on.
  PageOperations() {
    system.dir = scratch.path();
    // The one desktop object is passed three times, once for each port it implements, so what the
    // shell does through any of them ends up in one record. The "2.0.0" given here is what
    // app.framework_version answers.
    shell = std::make_unique<app::Shell>(
        *app::build_context(fake::kSite),
        app::Services{windows, notifier, exit, opener, system, &desktop, &desktop, &desktop, "2.0.0", "deb"});
    shell->run_startup_hook();
  }
  // A caller the shell accepts: a window label together with an address on the site.
  // ForeignPagesAndWindowsAreRefusedBeforeAnyHandlerRuns spoils one of the two at a time.
  static bridge::Caller site(std::string window = "main") {
    return {window, window, std::string(fake::kSite) + "/dashboard?desktop=1"};
  }
  // The answer tests true on success and then holds the JSON result; otherwise error() holds the
  // refusal. No user gesture is passed along, which SmallKinds relies on for opener.open.
  bridge::Answer call(std::string_view name, json args = json::object(), std::string window = "main") {
    return shell->invoke(site(window), name, args);
  }

  fake::ScratchDir scratch;
  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  FakeDesktop desktop;
  // Declared last so that it is destroyed first, while the fakes it was handed still exist.
  std::unique_ptr<app::Shell> shell;
};

// Listeners of every kind count against one bound per page; at the bound a
// page is refused until it removes some or goes, and other pages are not.
TEST_F(PageOperations, ListenersAreBoundedPerPage) {
  const std::size_t bound = bridge::EventHub::kMaxListenersPerPage;
  std::vector<std::uint64_t> ids;
  // Leaves two places free for the other kinds of listener. Written as i + 2 < bound because bound
  // - 2 would wrap around for an unsigned bound below 2. With a bound of 10, i would run from 0 to
  // 7 and make eight listeners.
  for (std::size_t i = 0; i + 2 < bound; ++i) {
    auto id = call("event.listen", {{"event", "e" + std::to_string(i)}});
    ASSERT_TRUE(id) << i;
    ids.push_back(id->get<std::uint64_t>());
  }
  ASSERT_TRUE(call("app.listen", {{"event", "menu-item"}}));
  ASSERT_TRUE(call("notification.listen", {{"event", "action"}}));
  // Listening again to an event the page already listens to, as with "action" here, takes a
  // further place and is refused like the rest.
  for (const auto& [name, event] : {std::pair{"event.listen", "one-more"}, std::pair{"app.listen", "tray-icon"},
                                    std::pair{"notification.listen", "action"}}) {
    auto refused = call(name, {{"event", event}});
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message, "too many listeners; unlisten some first") << name;
  }
  EXPECT_TRUE(call("event.listen", {{"event", "one-more"}}, "aux-1"));

  // One removal frees exactly one place: the next listen fits and the one after it is refused.
  ASSERT_TRUE(call("event.unlisten", {{"id", ids.front()}}));
  EXPECT_TRUE(call("event.listen", {{"event", "one-more"}}));
  EXPECT_FALSE(call("event.listen", {{"event", "and-another"}}));
  // After the page has gone, its label starts again from an empty count, so a page loaded later in
  // the same window can listen.
  shell->on_page_gone("main");
  EXPECT_TRUE(call("event.listen", {{"event", "one-more"}}));
}

TEST_F(PageOperations, AChartPopOutFollowsTheSymbolChosenInMain) {
  const auto id = call("event.listen", {{"event", "symbol"}}, "aux-1");
  ASSERT_TRUE(id && id->is_number_unsigned());
  ASSERT_TRUE(call("event.emit", {{"event", "symbol"}, {"payload", {{"sym", "MSFT"}}}}));
  // One message for one listening page: main, which emitted the event, does not listen and gets
  // nothing.
  ASSERT_EQ(desktop.pushed.size(), 1u);
  EXPECT_EQ(desktop.pushed[0].first, "aux-1");
  // The listener ids travel in an array, so one message can serve several listeners of a page, and
  // source names the window that emitted. The extra parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(desktop.pushed[0].second,
            (json{{"listeners", {*id}}, {"event", "symbol"}, {"payload", {{"sym", "MSFT"}}}, {"source", "main"}}));

  // To one window only: aux-2 listens too, but only aux-1 is the target.
  ASSERT_TRUE(call("event.listen", {{"event", "symbol"}}, "aux-2"));
  ASSERT_TRUE(call("event.emit_to", {{"target", "aux-1"}, {"event", "symbol"}}));
  ASSERT_EQ(desktop.pushed.size(), 2u);
  EXPECT_EQ(desktop.pushed[1].first, "aux-1");
  // No payload was given. On a non-const json, operator[] gives null for an absent key too, so
  // this holds whether the message carries a null payload or none.
  EXPECT_EQ(desktop.pushed[1].second["payload"], nullptr);

  // Another page may not remove aux-1's listener; aux-1 itself may.
  EXPECT_FALSE(call("event.unlisten", {{"id", *id}}, "main"));
  EXPECT_TRUE(call("event.unlisten", {{"id", *id}}, "aux-1"));
  // Cleared so that the count below covers the next emit alone; with aux-1's listener removed,
  // aux-2 is the one page left.
  desktop.pushed.clear();
  ASSERT_TRUE(call("event.emit", {{"event", "symbol"}}));
  ASSERT_EQ(desktop.pushed.size(), 1u);
  EXPECT_EQ(desktop.pushed[0].first, "aux-2");

  // A page that goes takes its listeners with it.
  shell->on_page_gone("aux-2");
  desktop.pushed.clear();
  ASSERT_TRUE(call("event.emit", {{"event", "symbol"}}));
  EXPECT_TRUE(desktop.pushed.empty());
}

// An emit to everyone also reaches the shell, which opens the chart and upper-cases the symbol, so
// aapl is listed as AAPL.
TEST_F(PageOperations, TheSiteEventsEmittedAsOperationsOpenPopOuts) {
  ASSERT_TRUE(call("event.emit", {{"event", "mx-open-chart"}, {"payload", {{"sym", "aapl"}}}}));
  EXPECT_EQ(*call("list_charts"), json::array({"AAPL"}));
  // Aimed at one window, the event is for its pages, not for the shell.
  ASSERT_TRUE(call("event.emit_to", {{"target", "main"}, {"event", "mx-open-chart"}, {"payload", {{"sym", "IBM"}}}}));
  EXPECT_EQ(*call("list_charts"), json::array({"AAPL"}));
}

TEST_F(PageOperations, ResourcesBelongToThePageThatMadeThem) {
  auto& resources = shell->page_resources();
  std::vector<std::string> released;
  // Each callback writes its own name, so released shows both which resources were let go and in
  // what order.
  const auto first = resources.add("aux-1", "image", nullptr, [&] { released.push_back("first"); });
  const auto second = resources.add("aux-1", "menu", nullptr, [&] { released.push_back("second"); });
  const auto other = resources.add("main", "image", nullptr, [&] { released.push_back("main's"); });

  EXPECT_FALSE(call("resource.close", {{"rid", first}}, "main"));  // not main's
  EXPECT_TRUE(released.empty());
  EXPECT_TRUE(call("resource.close", {{"rid", first}}, "aux-1"));
  EXPECT_FALSE(call("resource.close", {{"rid", first}}, "aux-1"));  // already closed
  EXPECT_EQ(released, std::vector<std::string>{"first"});

  const auto third = resources.add("aux-1", "tray", nullptr, [&] { released.push_back("third"); });
  shell->on_page_gone("aux-1");
  // "first" stands once, from its explicit close. When the page goes, third is released before
  // second because it was added later.
  EXPECT_EQ(released, (std::vector<std::string>{"first", "third", "second"}));  // newest first
  EXPECT_EQ(resources.count("aux-1"), 0u);
  EXPECT_EQ(resources.count("main"), 1u);
  EXPECT_EQ(resources.get<int>("main", other, "menu"), nullptr);  // another kind
  (void)second;
  (void)third;
}

TEST_F(PageOperations, WindowsAreReadAndChangedOnlyByTheirLabels) {
  // Without a label the operation applies to the caller's own window; with one, a page can read
  // another shell window.
  EXPECT_EQ(*call("window.title"), "T main");
  EXPECT_EQ(*call("window.title", {{"label", "aux-2"}}), "T aux-2");
  // An empty {} makes args a JSON null, not an empty object, and the operation must accept that as
  // no arguments.
  EXPECT_EQ(*call("window.inner_size", {}, "aux-1"), (json{{"width", 300}, {"height", 200}}));
  // aux-3 is left out because FakeDesktop reports no window for it.
  EXPECT_EQ(*call("window.list"), json::array({"main", "aux-1", "aux-2"}));
  EXPECT_EQ(*call("window.current", {}, "aux-2"), "aux-2");
  EXPECT_EQ((*call("window.primary_monitor"))["name"], "right");
  // The far edge of a monitor is not part of it: 999 is the last x on left, and 1800, which is
  // 1000 + 800, already lies beyond right and gives null.
  EXPECT_EQ((*call("window.monitor_from_point", {{"x", 999}, {"y", 0}}))["name"], "left");
  EXPECT_EQ(*call("window.monitor_from_point", {{"x", 1800}, {"y", 0}}), nullptr);

  ASSERT_TRUE(call("window.set_always_on_top", {{"on", true}, {"label", "aux-1"}}));
  EXPECT_EQ(*call("window.is_always_on_top", {{"label", "aux-1"}}), true);
  // No label, so this reads main: setting the flag on aux-1 must not have touched it.
  EXPECT_EQ(*call("window.is_always_on_top"), false);
  ASSERT_TRUE(call("window.toggle_maximize", {}, "aux-2"));
  EXPECT_EQ(desktop.asked, std::vector<std::string>{"toggle_maximize aux-2"});
}

TEST_F(PageOperations, ArgumentErrorsNameTheKeyAndTheOperation) {
  // The message is searched for as a part of the error, so most rows can leave out the leading
  // text with the operation's name. An empty message marks an operation that may succeed or fail,
  // but not for lack of permission.
  struct Case {
    std::string_view name;
    json args;
    std::string_view message;
  };
  // Values are not converted to fit: 1.5 is refused rather than rounded, and the string "1" is no
  // integer. A value of the right type can still be refused for what it says, as with "has space"
  // or "settings".
  const Case cases[] = {
      {"window.title", {{"label", "settings"}}, "invalid args for command window.title: no shell window for key label"},
      {"window.title", {{"label", 1}}, "invalid args for command window.title: expected a string for key label"},
      {"window.set_always_on_top", {}, "invalid args for command window.set_always_on_top: missing required key on"},
      {"window.set_always_on_top", {{"on", "yes"}}, "expected a boolean for key on"},
      {"window.monitor_from_point", {{"x", 1.5}, {"y", 0}}, "expected an integer for key x"},
      {"window.is_visible", {{"label", "aux-3"}}, "window aux-3 is not open"},
      {"event.emit", {{"payload", 1}}, "missing required key event"},
      {"event.emit", {{"event", "has space"}}, "expected an event name for key event"},
      {"event.emit", {{"event", ""}}, "expected an event name for key event"},
      {"event.emit_to", {{"target", "elsewhere"}, {"event", "x"}}, "no shell window for key target"},
      {"event.unlisten", {{"id", 999}}, "no listener 999 of this page"},
      {"app.listen", {{"event", "anything"}}, "unknown application event for key event"},
      {"path.join", {{"paths", {"a", 1}}}, "expected an array of strings for key paths"},
      {"path.directory", {{"name", "secrets"}}, "no well-known directory for key name"},
      {"resource.close", {{"rid", "1"}}, "expected an integer for key rid"},
      {"shortcut.is_registered", {{"shortcut", "Control+"}}, "expected a shortcut for key shortcut"},
      {"shortcut.is_registered", {{"shortcut", "Hyper+K"}}, "expected a shortcut for key shortcut"},
      {"notification.notify", {{"title", "t"}}, ""},  // answered by its kind, never refused
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    if (c.message.empty()) {
      if (!answer) {
        EXPECT_EQ(answer.error().message.find("not allowed by ACL"), std::string::npos) << c.name;
      }
      continue;
    }
    // Has to stop the test on an unexpected success, since the lines after it read error().
    ASSERT_FALSE(answer) << c.name << " " << c.args.dump();
    EXPECT_NE(answer.error().message.find(c.message), std::string::npos)
        << c.name << ": " << answer.error().message;
  }
}

// Holds what a desktop bound for the shell: here all but Control+Alt+3,
// which the user declined.
class HeldShortcuts final : public ports::GlobalShortcuts {
 public:
  // SmallKinds expects Control+Alt+3 to be the one missing entry, so the index 3 has to follow if
  // the table is ever reordered. A shortcut outside the table is not held either.
  bool holds(const ports::Shortcut& shortcut) const override {
    return shortcut != desktop::kShortcuts[3] &&
           std::find(desktop::kShortcuts.begin(), desktop::kShortcuts.end(), shortcut) != desktop::kShortcuts.end();
  }
};

TEST_F(PageOperations, SmallKinds) {
  // Before the shortcuts are bound, the shell holds none.
  EXPECT_EQ(*call("shortcut.is_registered", {{"shortcut", "Control+K"}}), false);
  const HeldShortcuts held_now;
  // The shell is given a pointer, so held_now has to stay alive while the shortcuts below are
  // asked for.
  shell->use_shortcuts(&held_now);
  // Case, the order of modifiers and the long key names make no difference: ctrl+k and
  // CmdOrCtrl+KeyK both mean Control+K here. The set of modifiers must match exactly, so neither
  // Control+Shift+K nor a bare K counts as held.
  const std::pair<std::string_view, bool> shortcuts[] = {
      {"Control+K", true},      {"ctrl+k", true},          {"CmdOrCtrl+KeyK", true},
      {"Control+Alt+1", true},  {"Alt+Control+Digit4", true}, {"Control+Alt+5", false},
      {"Control+Shift+K", false}, {"K", false},
      {"Control+Alt+3", false},  // in the shell's table, but not held
  };
  for (const auto& [text, held] : shortcuts)
    EXPECT_EQ(*call("shortcut.is_registered", {{"shortcut", text}}), held) << text;

  EXPECT_EQ(*call("app.version"), "0.3.4");
  EXPECT_EQ(*call("app.identifier"), "ai.velquor.desktop");
  EXPECT_EQ(*call("app.framework_version"), "2.0.0");
  // Relative parts start from the home directory: /home/u/a/../b comes down to /home/u/b.
  EXPECT_EQ(*call("path.resolve", {{"paths", {"a", "../b"}}}), "/home/u/b");
  // A known name without a directory on this desktop gives null, whereas an unknown name such as
  // "secrets" is an argument error.
  EXPECT_EQ(*call("path.directory", {{"name", "music"}}), nullptr);
  EXPECT_EQ(*call("link.current"), nullptr);

  // The opener takes an address only with the user's gesture behind it.
  auto no_gesture = call("opener.open", {{"url", "https://example.test/"}});
  ASSERT_FALSE(no_gesture);
  EXPECT_EQ(no_gesture.error().message, "Opening an address needs a user gesture");
  // The gesture is necessary but not enough: with it a mailto address is opened, while a file
  // address is still refused.
  EXPECT_TRUE(shell->open_external(site(), "mailto:a@example.test", bridge::Gesture::User));
  EXPECT_FALSE(shell->open_external(site(), "file:///etc/passwd", bridge::Gesture::User));
}

TEST_F(PageOperations, ForeignPagesAndWindowsAreRefusedBeforeAnyHandlerRuns) {
  // One caller has a proper window but a foreign address, the other the site's address but a
  // window outside the shell, so each check is tested by itself.
  const bridge::Caller callers[] = {
      {"main", "main", "https://evil.test/"},
      {"settings", "settings", std::string(fake::kSite) + "/"},
  };
  for (const auto& caller : callers)
    for (std::string_view name : {"window.set_always_on_top", "event.listen", "path.directory", "app.name"}) {
      // The arguments satisfy all four operations, so the refusal cannot come from argument
      // checking.
      auto answer = shell->invoke(caller, name, {{"on", true}, {"event", "x"}, {"name", "home"}});
      ASSERT_FALSE(answer) << name;
      EXPECT_EQ(answer.error().message, "Command " + std::string(name) + " not allowed by ACL");
    }
  // The two operations that would change something left no trace, which shows that the refusal
  // came before their handlers.
  EXPECT_TRUE(desktop.on_top.empty());
  EXPECT_EQ(shell->page_events().count("main"), 0u);
}

}  // namespace
}  // namespace velquor
