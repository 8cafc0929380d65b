/*
 * Drives ReloadBudget with a clock that moves only when a test changes `now`, so a minute's wait
 * costs no time. Together the tests pin a sliding window: a slot comes free once the reload that
 * took it is a full period old, and a refused attempt takes no slot.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "windows/reload_budget.hpp"

namespace velquor::windows {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

class ReloadBudgetTest : public ::testing::Test {
 protected:
  // Declared ahead of budget, so it is initialised before the clock lambda can read it.
  TimePoint now{};
  ReloadBudget budget{[this] { return now; }};
};

TEST_F(ReloadBudgetTest, AllowsThreeReloadsAMinuteAndRefusesTheFourth) {
  EXPECT_TRUE(budget.try_take());
  now += 10s;
  EXPECT_TRUE(budget.try_take());
  now += 10s;
  EXPECT_TRUE(budget.try_take());
  now += 39s;  // 59 s after the first
  EXPECT_FALSE(budget.try_take());
}

TEST_F(ReloadBudgetTest, AllowsAgainOnceTheOldestReloadIsAMinuteOld) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(budget.try_take());
    now += 1s;
  }
  now = TimePoint{} + 60s - 1ms;
  EXPECT_FALSE(budget.try_take());
  now += 1ms;
  // The first reload's slot came free; the second one's is a second away.
  EXPECT_TRUE(budget.try_take());
  EXPECT_FALSE(budget.try_take());
  now += 1s;
  EXPECT_TRUE(budget.try_take());
}

TEST_F(ReloadBudgetTest, RefusedAttemptsDoNotExtendTheWait) {
  EXPECT_TRUE(budget.try_take());
  now += 20s;
  EXPECT_TRUE(budget.try_take());
  EXPECT_TRUE(budget.try_take());
  for (int i = 0; i < 10; ++i) {
    now += 3s;
    EXPECT_FALSE(budget.try_take());
  }
  now = TimePoint{} + 60s;
  EXPECT_TRUE(budget.try_take());
  EXPECT_FALSE(budget.try_take());
  // Both reloads taken at 20 s expire here while the one granted at 60 s still counts, which
  // leaves two slots of three.
  now = TimePoint{} + 80s;
  EXPECT_TRUE(budget.try_take());
  EXPECT_TRUE(budget.try_take());
  EXPECT_FALSE(budget.try_take());
}

TEST(ReloadBudget, HonoursAnotherCapAndPeriod) {
  TimePoint now{};
  ReloadBudget budget([&] { return now; }, 1, 5s);
  EXPECT_TRUE(budget.try_take());
  EXPECT_FALSE(budget.try_take());
  now += 5s;
  EXPECT_TRUE(budget.try_take());
}

}  // namespace
}  // namespace velquor::windows
