/*
 * Drives the shell through the calls a page can make (invoke, emit, admit, current_link,
 * open_external) and checks both the answer and the effects left in the fake windows, notifier,
 * opener and log. A false answer means a refusal or an argument error; a true one is dereferenced
 * to the JSON value. Tests that need page events to open windows run the start-up hook first,
 * since it makes the subscriptions. Refusal tests also check that the recorders stayed empty,
 * because an error answer alone would not show that nothing ran.
 */
#include <gtest/gtest.h>

#include "bridge/access_control.hpp"
#include "fake/shell_fixture.hpp"

namespace velquor {
namespace {

using json = nlohmann::json;
using fake::ShellTest;

TEST_F(ShellTest, CommandsAnswerNullOrTheChartList) {
  shell->run_startup_hook();
  const auto caller = site_caller();
  EXPECT_EQ(*shell->invoke(caller, "list_charts", json::object()), json::array());
  EXPECT_EQ(*shell->invoke(caller, "open_chart", {{"sym", "AAPL"}}), nullptr);
  EXPECT_EQ(*shell->invoke(caller, "open_panel", {{"kind", "news"}}), nullptr);
  // The call comes from a popout, the symbol is lower case and there is a key the command does not
  // know. None of this matters: the chart is listed as MSFT on the next line.
  EXPECT_EQ(*shell->invoke(site_caller("aux-2"), "open_chart", {{"sym", "msft"}, {"extra", 1}}), nullptr);
  EXPECT_EQ(*shell->invoke(caller, "list_charts", json::object()), json({"AAPL", "MSFT"}));
  EXPECT_EQ(*shell->invoke(caller, "close_charts", {{"ignored", true}}), nullptr);
  // Null arguments do here because list_charts decodes no keys; the same null given to open_chart
  // is an error in the next test.
  EXPECT_EQ(*shell->invoke(caller, "list_charts", nullptr), json::array());
  EXPECT_TRUE(windows.visible("aux-2")) << "the panel stays";
  EXPECT_FALSE(windows.visible("aux-1"));
  EXPECT_FALSE(windows.visible("aux-3"));
}

// Keys are decoded in a fixed order and decoding stops at the first failure. For mx_toast the
// order is title, body, url, so a body of 1 with a url of 2 reports only body, and an empty object
// reports title. A missing key, a key in the wrong case, a null value and arguments that are no
// object at all are reported alike.
TEST_F(ShellTest, ArgumentsAreDecodedInOrderAndTheFirstBadKeyIsNamed) {
  const struct {
    std::string_view command;
    json args;
    std::string_view key;
  } cases[] = {
      {"open_chart", {{"sym", 42}}, "sym"},
      {"open_chart", json::object(), "sym"},
      {"open_chart", {{"Sym", "AAPL"}}, "sym"},
      {"open_chart", json::array({"AAPL"}), "sym"},
      {"open_chart", nullptr, "sym"},
      {"open_chart", {{"sym", nullptr}}, "sym"},
      {"open_panel", {{"kind", json::array()}}, "kind"},
      {"mx_toast", {{"title", "t"}, {"body", "b"}}, "url"},
      {"mx_toast", json::object(), "title"},
      {"mx_toast", {{"url", "/x"}}, "title"},
      {"mx_toast", {{"title", "t"}, {"body", 1}, {"url", 2}}, "body"},
  };
  for (const auto& c : cases) {
    auto answer = shell->invoke(site_caller(), c.command, c.args);
    ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.error().kind, bridge::ErrorKind::BadArgument);
    EXPECT_NE(answer.error().message.find(std::string(c.command)), std::string::npos) << answer.error().message;
    // The leading space makes the key a whole word, so a longer key that merely ends in the same
    // letters would not pass.
    EXPECT_TRUE(answer.error().message.ends_with(" " + std::string(c.key))) << answer.error().message;
  }
  // A bad argument must stop the command before any effect, including its log line.
  EXPECT_TRUE(notifier.toasts().empty());
  EXPECT_TRUE(windows.all_ops().empty());
  EXPECT_TRUE(log().empty());
}

TEST_F(ShellTest, ValidationBelongsToTheOperationsNotThePage) {
  // The list type is spelled out because nested braces give a range-for nothing to deduce from.
  // These values are all strings, so decoding accepts them; the operation then turns them down
  // silently, with a null answer and no window touched.
  for (auto [command, args] : std::initializer_list<std::pair<std::string_view, json>>{
           {"open_chart", {{"sym", ""}}}, {"open_chart", {{"sym", "$^/ "}}}, {"open_panel", {{"kind", "scanner/movers"}}}})
    EXPECT_EQ(*shell->invoke(site_caller(), command, args), nullptr);
  EXPECT_TRUE(windows.all_ops().empty());
}

// An admission is the access check's answer for one name: handed to another
// entry point it runs nothing there.
TEST_F(ShellTest, AnAdmissionCarriesOutOnlyTheOperationItAdmitted) {
  auto open = shell->admit(bridge::builtin::kOpen, site_caller());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->name(), bridge::builtin::kOpen);
  // With the subscriptions in place, a wrongly accepted emit would open a chart. Without them the
  // empty window record below would prove nothing.
  shell->run_startup_hook();
  EXPECT_FALSE(shell->emit(*open, "mx-open-chart", R"({"sym":"AAPL"})"));
  EXPECT_FALSE(shell->current_link(*open));
  // The same check the other way round: an admission for reading the link does not open an
  // address, even with a user gesture.
  auto link = shell->admit(bridge::builtin::kCurrentLink, site_caller());
  ASSERT_TRUE(link);
  EXPECT_FALSE(shell->open_external(*link, "https://example.test/", bridge::Gesture::User));
  EXPECT_TRUE(windows.all_ops().empty());
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ShellTest, ARefusedCallNeverReachesTheCommands) {
  // The first two fields name the main window, so the foreign page address is what the refusal has
  // to rest on.
  const bridge::Caller foreign{"main", "main", "https://evil.test/"};
  auto answer = shell->invoke(foreign, "open_chart", {{"sym", "AAPL"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Command open_chart not allowed by ACL");
  // All three keys are present, so this cannot fail for its arguments; the access check has to be
  // what refuses it.
  EXPECT_FALSE(shell->invoke(foreign, "mx_toast", {{"title", "t"}, {"body", "b"}, {"url", ""}}));
  EXPECT_FALSE(shell->emit(foreign, "mx-open-chart", R"({"sym":"AAPL"})"));
  EXPECT_FALSE(shell->current_link(foreign));
  EXPECT_FALSE(shell->open_external(foreign, "https://example.test/", bridge::Gesture::User));
  EXPECT_TRUE(windows.all_ops().empty());
  EXPECT_TRUE(notifier.toasts().empty());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(log().empty());
}

// Every allowed name is served: the bridge's own operations through invoke
// too, with their own argument errors.
TEST_F(ShellTest, AllowedOperationNamesReachTheirHandlersThroughInvoke) {
  auto answer = shell->invoke(site_caller(), "event.emit", json::object());
  ASSERT_FALSE(answer);
  // The message speaks of arguments and not of the ACL, which shows that the name passed the
  // access check and reached its handler.
  EXPECT_EQ(answer.error().message, "invalid args for command event.emit: missing required key event");
  EXPECT_EQ(*shell->invoke(site_caller(), "link.current", json::object()), nullptr);
}

TEST_F(ShellTest, PageEventsOpenPopoutsOnlyForWellFormedPayloads) {
  const auto caller = site_caller();
  // Before the start-up hook subscribes, events reach no one.
  EXPECT_EQ(*shell->emit(caller, "mx-open-chart", R"({"sym":"AAPL"})"), nullptr);
  // An event without a subscriber still answers null. The sender cannot tell from the answer
  // whether anything happened, so the window record is what counts.
  EXPECT_TRUE(windows.all_ops().empty());

  shell->run_startup_hook();
  // Malformed JSON, other JSON types, a wrong key and a wrong value type are all dropped by the
  // handler while emit itself succeeds.
  for (std::string_view bad : {R"("AAPL")", R"(["AAPL"])", R"({"sym":1})", R"({"Sym":"AAPL"})", "{", "",
                               "null", R"({"kind":"news"})"})
    EXPECT_EQ(*shell->emit(caller, "mx-open-chart", bad), nullptr) << bad;
  // Panel kinds are matched by exact case: News opens nothing, while news further down does.
  // Symbols are more lenient, as " aapl " is trimmed and raised to AAPL.
  EXPECT_EQ(*shell->emit(caller, "mx-open-panel", R"({"kind":"News"})"), nullptr);
  EXPECT_EQ(*shell->emit(caller, "mx-unknown", R"({"sym":"AAPL"})"), nullptr);
  EXPECT_TRUE(windows.all_ops().empty());

  EXPECT_EQ(*shell->emit(site_caller("aux-1"), "mx-open-chart", R"({"sym":" aapl ","x":[1]})"), nullptr);
  EXPECT_EQ(*shell->emit(caller, "mx-open-panel", R"({"kind":"news"})"), nullptr);
  // The whole log is compared, so this also proves that the rejected payloads above wrote no line.
  // Each opened popout leaves two lines, the request and then the window assignment.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "=== Velquor shell booted (v0.3.3, pooled windows) ===", "open_chart: AAPL",
                       "aux assign aux-1 -> chart:AAPL (https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1)",
                       "open_panel: news", "aux assign aux-2 -> panel:news (https://www.velquor.ai/news?desktop=1&panel=1)"}));
}

TEST_F(ShellTest, ExternalOpenerHonoursItsScopeAndNeedsAGesture) {
  const auto caller = site_caller();
  constexpr auto user = bridge::Gesture::User;
  EXPECT_TRUE(shell->open_external(caller, "mailto:desk@example.test", user));
  EXPECT_TRUE(shell->open_external(caller, "https://example.test/article", user));
  EXPECT_FALSE(shell->open_external(caller, "file:///etc/passwd", user));
  EXPECT_FALSE(shell->open_external(caller, "javascript:alert(1)", user));
  // The scheme is one accepted above, so the missing gesture is the sole reason for the refusal.
  EXPECT_FALSE(shell->open_external(caller, "https://example.test/popup", bridge::Gesture::None));
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"mailto:desk@example.test", "https://example.test/article"}));
}

}  // namespace
}  // namespace velquor
