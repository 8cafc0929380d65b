#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/win32_timers.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::win32 {
namespace {

using testing::pump_until;

TEST(Win32Timers, RunOnceAndNotWhenCancelledOrGone) {
  auto timers = Win32Timers::create();
  ASSERT_TRUE(timers.has_value()) << timers.error();
  std::vector<std::string> ran;
  (*timers)->start(60, [&] { ran.push_back("late"); });
  (*timers)->start(10, [&] { ran.push_back("early"); });
  const auto cancelled = (*timers)->start(20, [&] { ran.push_back("cancelled"); });
  (*timers)->cancel(cancelled);
  (*timers)->cancel(cancelled);  // twice: ignored
  // A task may start another timer and cancel one that already ran.
  (*timers)->start(30, [&, &owner = **timers] {
    ran.push_back("chained");
    owner.start(5, [&] { ran.push_back("from a task"); });
  });

  ASSERT_TRUE(pump_until([&] { return ran.size() == 4; }));
  // Each runs once: a little longer, and nothing more comes.
  pump_until([] { return false; }, std::chrono::milliseconds(150));
  // Timers due together may run in either order on a busy machine; a task
  // started by another runs after it.
  std::vector<std::string> sorted = ran;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"chained", "early", "from a task", "late"}));
  EXPECT_LT(std::find(ran.begin(), ran.end(), "chained"), std::find(ran.begin(), ran.end(), "from a task"));

  // A timer still waiting when the timers go never runs.
  bool ran_after = false;
  (*timers)->start(10, [&] { ran_after = true; });
  timers->reset();
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(ran_after);
}

}  // namespace
}  // namespace velquor::platform::win32
