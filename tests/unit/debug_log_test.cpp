/*
 * Checks the debug log in three layers: the text of one line, writing through a fake system in a
 * scratch directory, and the real POSIX services. A write asks the services for the time and the
 * directory, formats the line and appends it to velquor-debug.log there. The fake clock stands
 * still, which is why the expected lines share one time. Errors never reach the caller, so the
 * tests judge a write by the file it leaves.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <thread>

#include "base/debug_log.hpp"
#include "fake/fake_platform.hpp"
#include "platform/posix/system_services.hpp"

namespace velquor::base {
namespace {

using namespace std::chrono;

TEST(DebugLogLine, FormatsSecondsAndMessage) {
  // Builds a time from milliseconds since 1970, so that fractions of a second and times before the
  // epoch can be tried.
  const auto at = [](long long ms) { return system_clock::time_point(milliseconds(ms)); };
  // The fraction is cut off, not rounded: 1704164645900 ms gives 1704164645.
  EXPECT_EQ(DebugLog::format_line(at(1704164645900), "abc"), "[1704164645] abc\n");
  EXPECT_EQ(DebugLog::format_line(at(0), "x"), "[0] x\n");
  // Times before 1970 are held at 0, whether by a millisecond or, as on the next line, by a year.
  // A negative number never appears in the brackets.
  EXPECT_EQ(DebugLog::format_line(at(-1), "before"), "[0] before\n");
  EXPECT_EQ(DebugLog::format_line(at(-86400000LL * 365), "1969"), "[0] 1969\n");
  EXPECT_EQ(DebugLog::format_line(at(5000), "a\nb"), "[5] a\nb\n");
}

class DebugLogTest : public ::testing::Test {
 protected:
  // Set after the log is built, and changed again by later tests; both work because each write
  // asks for the directory anew.
  DebugLogTest() { system.dir = scratch.path(); }
  std::filesystem::path file() const { return scratch.path() / "velquor-debug.log"; }

  fake::ScratchDir scratch;
  fake::FakeSystem system;
  DebugLog log{system};
};

TEST_F(DebugLogTest, AppendsAcrossRunsAndRecreatesADeletedFile) {
  log.write(log_text::kBootBanner);
  DebugLog{system}.write("second run");  // a new process writes to the same file
  EXPECT_EQ(fake::read_lines(file()),
            (std::vector<std::string>{"[1704164645] === Velquor shell booted (v0.3.3, pooled windows) ===",
                                      "[1704164645] second run"}));
  // The log must not hold on to the deleted file: the next write has to create a new one under the
  // same name, holding only its own line.
  std::filesystem::remove(file());
  log.write("after delete");
  EXPECT_EQ(fake::read_lines(file()), (std::vector<std::string>{"[1704164645] after delete"}));
}

TEST_F(DebugLogTest, EmbeddedLineFeedSpansTwoLinesWithOneTime) {
  log.write("first\nsecond");
  // The message is written as it stands, so a reader of the log cannot count on a time at the
  // start of each line.
  EXPECT_EQ(fake::read_lines(file()), (std::vector<std::string>{"[1704164645] first", "second"}));
}

TEST_F(DebugLogTest, FailuresAreSwallowed) {
  system.dir = scratch.path() / "missing";
  log.write("lost");  // no directory: dropped
  // The services may report no directory at all, which is a different path from a directory that
  // does not exist.
  system.dir.reset();
  log.write("lost");  // no temporary directory at all
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing"));

  system.dir = scratch.path();
  std::filesystem::create_directory(file());  // a directory where the file should be
  log.write("lost");
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(DebugLogTest, SimultaneousWritersNeitherLoseNorInterleaveLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      // Each thread has its own letter and length, from 100 for thread 0 to 191 for thread 7, so a
      // piece of one writer's line inside another's shows up as a mismatch.
      const std::string filler(100 + t * 13, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) log.write(std::to_string(t) + ":" + std::to_string(i) + ":" + filler);
    });
  for (auto& th : threads) th.join();

  const auto lines = fake::read_lines(file());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  // The number each writer's next line must carry. Lines of different writers may mix in any
  // order; those of one writer may not.
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    ASSERT_TRUE(line.starts_with("[1704164645] ")) << line;
    const std::string msg = line.substr(13);
    // stoi stops at the first colon, so this reads the thread number alone.
    const int t = std::stoi(msg);
    const auto second_colon = msg.find(':', msg.find(':') + 1);
    ASSERT_EQ(std::stoi(msg.substr(msg.find(':') + 1)), next[t]++) << "lines of one writer out of order";
    ASSERT_EQ(msg.substr(second_colon + 1), std::string(100 + t * 13, static_cast<char>('a' + t)))
        << "line torn: " << line;
  }
}

// The Windows services have their own tests in debug_log_win32_test.cpp.
#ifndef _WIN32
TEST(PosixSystemServices, TemporaryDirectoryIsLookedUpOnEveryCall) {
  platform::PosixSystemServices services;
  const char* saved = std::getenv("TMPDIR");
  // Copied because the pointer from getenv may no longer be valid after the setenv calls below.
  const std::string saved_value = saved ? saved : "";

  ::setenv("TMPDIR", "/var/tmp/one", 1);
  EXPECT_EQ(services.temp_dir(), std::filesystem::path("/var/tmp/one"));
  ::setenv("TMPDIR", "/var/tmp/two", 1);
  EXPECT_EQ(services.temp_dir(), std::filesystem::path("/var/tmp/two"));
  ::setenv("TMPDIR", "", 1);
  // An empty variable counts as unset and falls back to /tmp; taken literally it would be an empty
  // path.
  EXPECT_EQ(services.temp_dir(), std::filesystem::path("/tmp"));
  ::unsetenv("TMPDIR");
  EXPECT_EQ(services.temp_dir(), std::filesystem::path("/tmp"));

  // Needs no else branch: the variable was removed just above, which is already the right state if
  // it was not set at the start.
  if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1);
}

TEST(PosixSystemServices, RealLogLandsInTmpdir) {
  fake::ScratchDir dir;
  platform::PosixSystemServices services;
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  DebugLog(services).write("hello");
  // Restored before the first assertion, since a failed ASSERT leaves the test at once and would
  // pass the changed variable on to later tests.
  if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1); else ::unsetenv("TMPDIR");

  const auto lines = fake::read_lines(dir.path() / "velquor-debug.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] hello"));
  // Skips the opening bracket; stoll then stops at the closing one.
  const long long written = std::stoll(lines[0].substr(1));
  const long long now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  // The real clock is used here, so the time can only be bounded: not after now, and at most an
  // hour old.
  EXPECT_LE(written, now);
  EXPECT_GT(written, now - 3600);
}
#endif  // _WIN32

}  // namespace
}  // namespace velquor::base
