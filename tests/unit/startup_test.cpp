/*
 * Runs the whole of run_application against a fake desktop with one chosen fault and checks what
 * can be seen from outside: exit status, lines on standard error, the things made and in which
 * order, how many of them are still alive, and the log. start() does the run and copies the
 * results out before the fake and its scratch directory go away, so the tests compare plain
 * values.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "fake/fake_desktop.hpp"

namespace velquor::app {
namespace {

using fake::Fault;
namespace made = fake::made;

constexpr std::string_view kSite = "https://www.velquor.ai";
constexpr std::string_view kBanner = "=== Velquor shell booted (v0.3.3, pooled windows) ===";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Blank lines are dropped, so the tests count only lines that say something.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct StartResult {
  int status;
  std::vector<std::string> stderr_lines;
  std::vector<std::string> made;
  std::vector<std::string> log;
  int alive_after;
  int close_web_calls;
  std::vector<int> exit_requests;
};

// Each call gets its own scratch directory and fake, so no log line or count carries over from one
// case to the next.
StartResult start(Fault fault, std::string_view site = kSite) {
  fake::ScratchDir scratch;
  fake::FakeDesktop platform(fault);
  // Must be set before the run: the log is read back from this same directory below.
  platform.clock.dir = scratch.path();
  const std::vector<std::string> args{"velquor"};
  testing::internal::CaptureStderr();
  const int status = run_application(platform, site, args);
  const std::string err = testing::internal::GetCapturedStderr();
  // Filled by position, so the order must follow the fields of StartResult. The alive count is
  // read while the fake still exists, which makes it the number left over by the run and not by
  // the fake's own destruction.
  return StartResult{status,
                     lines_of(err),
                     platform.made,
                     fake::log_messages(scratch.path()),
                     *platform.alive,
                     platform.close_web_calls,
                     platform.exit.codes};
}

// Each step's failure ends the start with its one line, and nothing of a
// later step is made; what was made is let go again.
TEST(StartSequence, AFailureAtEachStepEndsTheStartThereWithOneLine) {
  // The order in which a clean start makes its parts. A failing case expects a prefix of it.
  const std::vector<std::string> everything{
      std::string(made::kNotifier), std::string(made::kInstance), std::string(made::kShortcuts),
      std::string(made::kDisplay),  std::string(made::kProfile),  std::string(made::kWindows),
      std::string(made::kTray)};
  // n must not exceed the seven entries. For example, first(3) is notifier, instance and
  // shortcuts, which is what exists when opening the display fails.
  auto first = [&](std::size_t n) {
    return std::vector<std::string>(everything.begin(), everything.begin() + n);
  };
  const struct Case {
    const char* name;
    Fault fault;
    int status;
    std::string line;  // empty: nothing on standard error
    std::vector<std::string> made;
    bool hook_ran;
  } cases[] = {
      {"clean start, then Quit", Fault::None, 0, "", everything, true},
      {"no context thread", Fault::NoThread, 101, "unable to create thread with 8MiB stack", {},
       false},
      {"no session bus", Fault::NoBus, 101,
       "error while running Velquor Desktop: session bus: cannot reach the session bus", first(1),
       false},
      {"hand-over to the running shell", Fault::HandOver, 0, "", first(1), false},
      {"a shortcut taken", Fault::ShortcutTaken, 101,
       "error while running Velquor Desktop: global shortcuts: Control+Alt+Digit2 is taken",
       first(2), false},
      {"no display", Fault::NoDisplay, 101,
       "error while running Velquor Desktop: display: cannot open the display", first(3), false},
      {"no web profile", Fault::NoProfile, 101,
       "error while running Velquor Desktop: web profile: cannot make the data directory",
       first(4), false},
      {"no tray", Fault::NoTray, 101,
       "error while running Velquor Desktop: tray: the item cannot be exported", first(6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartResult r = start(c.fault);
    EXPECT_EQ(r.status, c.status);
    if (c.line.empty())
      EXPECT_TRUE(r.stderr_lines.empty()) << testing::PrintToString(r.stderr_lines);
    else
      EXPECT_EQ(r.stderr_lines, std::vector<std::string>{c.line});
    EXPECT_EQ(r.made, c.made);
    EXPECT_EQ(r.alive_after, 0) << "something a step made outlived the run";
    // The banner counts only as the very first message. The empty check comes first because
    // front() on an empty vector is undefined.
    const bool banner = !r.log.empty() && r.log.front() == kBanner;
    EXPECT_EQ(banner, c.hook_ran);
  }
}

// The tray fails only after the startup hook has run, so the failure has to travel through an exit
// request instead of a plain early return.
TEST(StartSequence, ATrayFailureEndsTheRunningLoopWithTheFatalStatus) {
  const StartResult r = start(Fault::NoTray);
  // The braces make a list with the single element 101, so a second exit request would fail the
  // test too.
  EXPECT_EQ(r.exit_requests, std::vector<int>{101});
  EXPECT_EQ(r.close_web_calls, 1);
}

TEST(StartSequence, AnUnparsableSiteOriginEndsTheStartBeforeAnythingIsMade) {
  const StartResult r = start(Fault::None, "ftp://www.velquor.ai");
  EXPECT_EQ(r.status, 101);
  // An ASSERT, since the next check indexes the first line. Only the fixed start of that line is
  // compared, which leaves the wording of the cause free.
  ASSERT_EQ(r.stderr_lines.size(), 1u);
  EXPECT_TRUE(r.stderr_lines[0].starts_with("velquor: cannot build the application context: "))
      << r.stderr_lines[0];
  EXPECT_TRUE(r.made.empty());
}

TEST(StartSequence, TheContextIsBuiltOnAnEightMebibyteStackAndFiveShortcutsAreBound) {
  fake::ScratchDir scratch;
  fake::FakeDesktop platform(Fault::None);
  platform.clock.dir = scratch.path();
  const std::vector<std::string> args{"velquor"};
  ASSERT_EQ(run_application(platform, kSite, args), 0);
  // 8 * 1024 * 1024 is 8388608 bytes, the size that the thread failure message above gives as
  // 8MiB.
  EXPECT_EQ(platform.context_stack, 8u * 1024 * 1024);
  EXPECT_EQ(platform.bound_shortcuts, 5u);
}

}  // namespace
}  // namespace velquor::app
