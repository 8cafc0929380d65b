/*
 * Tests the path of a call from a web page into the shell. A packed header is split into origin,
 * operation and name, the engine's facts decide who the caller is, the body's nesting is measured,
 * and bridge::answer turns all of it into a JSON reply holding either "ok" or "err". The table
 * tests at the top take these steps singly, and the ShellTest cases run them together against a
 * shell with fakes, where the order of the checks matters as much as their outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/wire.hpp"
#include "fake/shell_fixture.hpp"

namespace velquor {
namespace {

using namespace std::string_view_literals;

using bridge::EngineFacts;
using bridge::Gesture;
using bridge::WireCall;
using fake::ShellTest;

constexpr std::string_view kSiteOrigin = "https://www.velquor.ai";
constexpr std::string_view kDashboard = "https://www.velquor.ai/dashboard?desktop=1";
constexpr std::string_view kForeign = "https://evil.example";

// The exact reply for a caller without the right to `name`. For operations other than invoke the
// name is that of the permission, so a refused "emit" names event.emit and a refused "open" names
// opener.open.
std::string refused(std::string_view name) {
  return R"({"err":"Command )" + std::string(name) + R"( not allowed by ACL"})";
}

TEST(WireHeader, OnlyTheNameMayHoldLineBreaksAndTheFlagsAreExact) {
  using namespace std::string_literals;
  // The text is two flag characters, then origin, operation and name, with a line break before
  // each of the three. The first flag is "-" or "o" for oversized, the second "-" or "g" for a
  // user gesture. Other letters, a third flag or a missing line break fail the parse. Strings with
  // a NUL inside use the s and sv suffixes, because a plain literal would be cut off there.
  const struct {
    std::string text;
    bool parses;
    std::string_view origin, operation, name;
    bool oversized;
    Gesture gesture;
  } cases[] = {
      {"--\nhttps://www.velquor.ai\ninvoke\nlist_charts", true, kSiteOrigin, "invoke", "list_charts",
       false, Gesture::None},
      {"og\nnull\nopen\n", true, "null", "open", "", true, Gesture::User},
      // The name keeps its line breaks and NUL characters whole.
      {"--\nhttps://www.velquor.ai\nemit\na\nb\0c"s, true, kSiteOrigin, "emit", "a\nb\0c"sv, false,
       Gesture::None},
      {"--\n\n\n", true, "", "", "", false, Gesture::None},
      {"", false},
      {"--", false},
      {"-g", false},
      {"xg\nnull\nopen\nx", false},
      {"-x\nnull\nopen\nx", false},
      {"--xnull\nopen\nx", false},
      {"--\nnull\nopen", false},
      {"--\nnull", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto header = bridge::unpack_call_header(c.text);
    ASSERT_EQ(header.has_value(), c.parses);
    // Rows that must not parse leave the remaining fields at their defaults, so there is nothing
    // more to compare.
    if (!header) continue;
    EXPECT_EQ(header->origin, c.origin);
    EXPECT_EQ(header->operation, c.operation);
    EXPECT_EQ(header->name, c.name);
    EXPECT_EQ(header->oversized, c.oversized);
    EXPECT_EQ(header->gesture, c.gesture);
  }
}

TEST(WireCaller, TheOriginDecidesAndTheTopAddressOnlyNamesADocumentOfIt) {
  const struct {
    const char* name;
    EngineFacts facts;
    std::string page_url;
  } cases[] = {
      {"site page", {kSiteOrigin, "main", kDashboard}, std::string(kDashboard)},
      {"origin alone", {kSiteOrigin, "main", kSiteOrigin}, std::string(kSiteOrigin)},
      {"foreign frame under a site page", {kForeign, "main", kDashboard}, "https://evil.example/"},
      {"site document while a foreign page loads", {kSiteOrigin, "aux-1", "https://evil.example/x"},
       "https://www.velquor.ai/"},
      {"lookalike host", {kSiteOrigin, "main", "https://www.velquor.ai.evil.example/x"},
       "https://www.velquor.ai/"},
      {"credentials glued to the origin", {kSiteOrigin, "main", "https://www.velquor.ai@evil.example/"},
       "https://www.velquor.ai/"},
      {"opaque origin", {"null", "main", kDashboard}, "null"},
      {"no origin", {"", "main", kDashboard}, "null"},
  };
  for (const auto& c : cases) {
    const bridge::Caller caller = bridge::caller_of(c.facts);
    EXPECT_EQ(caller.page_url, c.page_url) << c.name;
    // Both labels come from the engine's window label, even when the origin is foreign or opaque.
    EXPECT_EQ(caller.window_label, c.facts.window_label) << c.name;
    EXPECT_EQ(caller.webview_label, c.facts.window_label) << c.name;
  }
}

// The depth equals `levels` when `inside` holds no container: nested_arrays(2) is "[[]]". The text
// is twice as many bytes long, plus `inside`.
std::string nested_arrays(std::size_t levels, std::string_view inside = "") {
  return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
}

TEST(WireNesting, ContainersCountFromTheOutermostAndReadingStopsPastTheLimit) {
  using bridge::Nesting;
  // In the mixed example the outer object is level 1, the value of "a" 2, the array 3 and the
  // object inside it 4, so it fits a limit of 4 but not of 3. The sibling example reaches 3
  // through [[3]] and again through {"x":[4]}, and the two are not summed. Unclosed text is
  // TooDeep if the limit is passed before the end is reached, and Malformed if it is not.
  const struct {
    const char* name;
    std::string text;
    int limit;
    Nesting nesting;
  } cases[] = {
      {"scalar", "5", 1, Nesting::Within},
      {"empty object", "{}", 1, Nesting::Within},
      {"objects and arrays mixed", R"({"a":{"b":[1,{"c":2}]}})", 4, Nesting::Within},
      {"one level too many", R"({"a":{"b":[1,{"c":2}]}})", 3, Nesting::TooDeep},
      {"siblings do not add up", R"([[1],[2],[[3]],{"x":[4]}])", 3, Nesting::Within},
      {"at the default bound", nested_arrays(64), bridge::kMaxNestingDepth, Nesting::Within},
      {"past the default bound", nested_arrays(65), bridge::kMaxNestingDepth, Nesting::TooDeep},
      {"a million levels", nested_arrays(1'000'000), bridge::kMaxNestingDepth, Nesting::TooDeep},
      {"deep and never closed", std::string(100'000, '['), bridge::kMaxNestingDepth, Nesting::TooDeep},
      {"shallow and never closed", "[[1,2]", bridge::kMaxNestingDepth, Nesting::Malformed},
      {"not json", "{not json", bridge::kMaxNestingDepth, Nesting::Malformed},
      {"empty", "", bridge::kMaxNestingDepth, Nesting::Malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::nesting_of(c.text, c.limit), c.nesting) << c.name;
}

// A call nested past the bound is refused whole, before anything copies or
// prints its value (which would recurse once per level).
TEST_F(ShellTest, ACallNestedTooDeeplyIsRefusedWhole) {
  // The final check relies on this hook recording no window operation of its own.
  shell->run_startup_hook();
  const EngineFacts site{kSiteOrigin, "main", kDashboard};
  // The body is copied into the inner closure because the parameter is gone by the time the call
  // is answered.
  const auto call = [](std::string_view op, std::string_view name, std::string body) {
    return WireCall{op, name, [body] { return body; }};
  };
  const std::string too_deep = R"({"err":"bridge call nested more than 64 levels deep"})";
  // Wrapping the payload adds one level: 63 arrays make 64 and pass, 64 arrays make 65 and are
  // refused.
  const auto emit_args = [](const std::string& payload) {
    return R"({"event":"symbol","payload":)" + payload + "}";
  };
  // A million levels is two million bytes of brackets, enough to exhaust the stack of a reader
  // that recurses once per level. The bare emit has no wrapping object, so there 64 arrays are
  // still accepted.
  const struct {
    const char* name;
    WireCall call;
    std::string reply;
  } cases[] = {
      // The arguments' object is the first level.
      {"payload at the bound", call("invoke", "event.emit", emit_args(nested_arrays(63))), R"({"ok":null})"},
      {"payload past the bound", call("invoke", "event.emit", emit_args(nested_arrays(64))), too_deep},
      {"two megabytes of nesting", call("invoke", "event.emit", emit_args(nested_arrays(1'000'000))), too_deep},
      {"emit_to", call("invoke", "event.emit_to", R"({"target":"main","event":"e","payload":)" +
                                                      nested_arrays(1'000'000) + "}"),
       too_deep},
      {"a command", call("invoke", "open_chart", R"({"sym":"X","x":)" + nested_arrays(100) + "}"), too_deep},
      // The page API's emit carries the payload alone.
      {"event at the bound", call("emit", "symbol", nested_arrays(64)), R"({"ok":null})"},
      {"event past the bound", call("emit", "symbol", nested_arrays(65)), too_deep},
      {"event of two megabytes", call("emit", "mx-open-chart", nested_arrays(1'000'000)), too_deep},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::answer(*shell, site, c.call), c.reply) << c.name;
  // Neither the refused open_chart call nor the refused mx-open-chart event may have touched a
  // window.
  EXPECT_TRUE(windows.all_ops().empty());
}

// Pins the order of the checks: caller first, then size, then parsing, then arguments.
TEST_F(ShellTest, WireCallsAreCheckedBeforeTheirBodyIsRead) {
  shell->run_startup_hook();
  // The first three callers are allowed: the main window, a pooled window and a local page. Each
  // of the others breaks one condition, such as the origin, the scheme or the window label, so a
  // refusal points to that condition.
  const EngineFacts site{kSiteOrigin, "main", kDashboard};
  const EngineFacts pooled{kSiteOrigin, "aux-2", "https://www.velquor.ai/quote/MSFT?desktop=1&chartonly=1"};
  const EngineFacts local{"velquor-app://localhost", "aux-3", "velquor-app://localhost/blank.html"};
  const EngineFacts opaque{"null", "main", kDashboard};
  const EngineFacts frame{kForeign, "main", kDashboard};
  const EngineFacts lookalike{"https://velquor.ai.evil.example", "main", "https://velquor.ai.evil.example/"};
  const EngineFacts plain_http{"http://www.velquor.ai", "main", "http://www.velquor.ai/dashboard"};
  const EngineFacts stranger{kSiteOrigin, "", kDashboard};
  const EngineFacts other_window{kSiteOrigin, "settings", kDashboard};

  // A call whose body is only read through the counter.
  int reads = 0;
  // The counter is captured by reference and the body by copy, so each read adds one to the same
  // `reads` and the text outlives this lambda's parameter.
  auto call = [&reads](std::string_view op, std::string_view name, std::string body,
                       bool oversized = false, Gesture gesture = Gesture::None) {
    return WireCall{op, name, [&reads, body] { ++reads; return body; }, oversized, gesture};
  };
  // The oversized row has an empty body, which would otherwise be reported as malformed, so the
  // size flag must be looked at before parsing. The arguments "[1]" are valid JSON but no object,
  // and are reported as a missing key. Opening an address needs both a gesture and an address
  // within scope, and each condition has a row that fails it alone.
  const struct {
    const char* name;
    EngineFacts facts;
    WireCall call;
    std::string reply;
  } cases[] = {
      {"allowed command", site, call("invoke", "list_charts", "{}"), R"({"ok":[]})"},
      {"allowed from a pop-out", pooled, call("invoke", "list_charts", "{}"), R"({"ok":[]})"},
      {"allowed from a local page", local, call("invoke", "list_charts", "{}"), R"({"ok":[]})"},
      {"opaque origin", opaque, call("invoke", "list_charts", "{}"), refused("list_charts")},
      {"foreign frame", frame, call("invoke", "open_chart", R"({"sym":"X"})"), refused("open_chart")},
      {"lookalike host", lookalike, call("invoke", "open_chart", R"({"sym":"X"})"), refused("open_chart")},
      {"plain http", plain_http, call("invoke", "open_chart", R"({"sym":"X"})"), refused("open_chart")},
      {"view of no window", stranger, call("invoke", "list_charts", "{}"), refused("list_charts")},
      {"window outside the grant", other_window, call("invoke", "list_charts", "{}"), refused("list_charts")},
      {"unknown command", site, call("invoke", "launch_rockets", "{}"), refused("launch_rockets")},
      // The refusal comes first: a body is never parsed for a caller the
      // check turns away, however broken or large it is.
      {"refused junk body", frame, call("invoke", "open_chart", "{not json"), refused("open_chart")},
      {"refused oversized body", frame, call("invoke", "open_chart", "", true), refused("open_chart")},
      {"refused event", frame, call("emit", "mx-open-chart", R"({"sym":"X"})"), refused("event.emit")},
      {"refused link", opaque, call("current-link", "", ""), refused("link.current")},
      {"refused opener", frame, call("open", "https://example.test/", "", false, Gesture::User),
       refused("opener.open")},
      {"unknown operation", site, call("launch", "list_charts", "{}"), R"({"err":"malformed bridge call"})"},
      {"missing operation", site, call("", "list_charts", "{}"), R"({"err":"malformed bridge call"})"},
      {"junk body", site, call("invoke", "list_charts", "{not json"), R"({"err":"malformed bridge call"})"},
      {"empty body", site, call("invoke", "list_charts", ""), R"({"err":"malformed bridge call"})"},
      {"oversized body", site, call("invoke", "list_charts", "", true), R"({"err":"request body too large"})"},
      {"arguments not an object", site, call("invoke", "open_chart", "[1]"),
       R"({"err":"invalid args for command open_chart: missing required key sym"})"},
      {"argument of the wrong type", site, call("invoke", "open_chart", R"({"sym":5})"),
       R"({"err":"invalid args for command open_chart: expected a string for key sym"})"},
      {"event", site, call("emit", "mx-unknown", "{}"), R"({"ok":null})"},
      {"current link", site, call("current-link", "", ""), R"({"ok":null})"},
      {"opener without a gesture", site, call("open", "https://example.test/", ""),
       R"({"err":"Opening an address needs a user gesture"})"},
      {"opener out of scope", site, call("open", "file:///etc/passwd", "", false, Gesture::User),
       R"({"err":"Address not allowed by the opener scope"})"},
      {"opener", site, call("open", "https://example.test/", "", false, Gesture::User), R"({"ok":null})"},
  };
  for (const auto& c : cases) {
    // The counter runs on through the whole table, so each case compares against its own starting
    // value.
    const int reads_before = reads;
    EXPECT_EQ(bridge::answer(*shell, c.facts, c.call), c.reply) << c.name;
    // Picks out the refusals by the start of their reply. Other errors, such as malformed JSON,
    // may come after the body was read and are not held to this.
    if (c.reply.starts_with(R"({"err":"Command )")) {
      EXPECT_EQ(reads, reads_before) << c.name;
    }
  }

  // Only the allowed calls did anything.
  EXPECT_TRUE(windows.all_ops().empty());
  // Comparing the whole list shows that neither the call without a gesture nor the file address
  // got through to the opener.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.test/"}));
  // The counterpart to the empty list above: an allowed open_chart does record window operations,
  // so that emptiness was not just a fake that records nothing.
  EXPECT_EQ(bridge::answer(*shell, site, call("invoke", "open_chart", R"({"sym":"aapl"})")), R"({"ok":null})");
  EXPECT_FALSE(windows.all_ops().empty());
}

}  // namespace
}  // namespace velquor
