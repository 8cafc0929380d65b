// Alerts on a slow or hung notification service: the page is answered at
// once, alerts keep their order and each ends exactly once, as a toast or
// as the logged fallback, and the waiting queue stays bounded.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "base/debug_log.hpp"
#include "desktop/alerts.hpp"
#include "fake/shell_fixture.hpp"

namespace velquor {
namespace {

using fake::ShellTest;
using ports::ToastOutcome;
using Lines = std::vector<std::string>;
constexpr std::string_view kFallback = "mx_toast: winrt failed, plugin fallback";

nlohmann::json alert(const std::string& title) {
  return {{"title", title}, {"body", "body of " + title}, {"url", "/x"}};
}

TEST_F(ShellTest, AlertsWaitForTheServiceInOrderAndEachEndsOnce) {
  notifier.hold_outcomes = true;
  const auto caller = site_caller();
  for (const char* title : {"A1", "A2", "A3", "A4"})
    ASSERT_EQ(*shell->invoke(caller, "mx_toast", alert(title)), nullptr) << "answered at once";
  // Only the first is with the service; the others wait for its outcome.
  EXPECT_EQ(notifier.held(), 1u);

  notifier.settle(ToastOutcome::Refused);  // e.g. no answer in time
  notifier.settle(ToastOutcome::Shown);
  notifier.settle(ToastOutcome::Refused);
  notifier.settle(ToastOutcome::Shown);
  EXPECT_EQ(notifier.held(), 0u);

  EXPECT_EQ(notifier.handed_over(), (Lines{"plain:A1", "toast:A2", "plain:A3", "toast:A4"}));
  EXPECT_EQ(log(), (Lines{std::string(kFallback), std::string(kFallback)}));
  // The click of a toast that came after a fallback is still its own.
  notifier.click(1);
  EXPECT_EQ(windows.ops("main").back(),
            "eval:try{mxNav('/x')}catch(e){location.href='" + std::string(fake::kSite) +
                "/x?desktop=1'}");
}

TEST_F(ShellTest, TheCloseNoticeDoesNotWaitBehindPendingAlerts) {
  notifier.hold_outcomes = true;
  ASSERT_TRUE(shell->invoke(site_caller(), "mx_toast", alert("A1")));
  EXPECT_EQ(shell->on_close_requested("main"), desktop::CloseDecision::Prevent);
  EXPECT_EQ(windows.all_ops(), (Lines{"main: hide"}));
  EXPECT_EQ(notifier.handed_over(), (Lines{"plain:Velquor is still running"}));
}

class AlertQueueTest : public ::testing::Test {
 protected:
  AlertQueueTest() { system.dir = scratch.path(); }

  desktop::Alerts make(std::size_t capacity) {
    return desktop::Alerts(windows, notifier, log, windows::PageScripts("https://www.velquor.ai"),
                           "ai.velquor.desktop", "Velquor", capacity,
                           [this](std::string_view line) { diagnostics.emplace_back(line); });
  }

  fake::ScratchDir scratch;
  fake::FakeSystem system;
  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  base::DebugLog log{system};
  Lines diagnostics;
};

TEST_F(AlertQueueTest, AFullQueueDropsTheOldestWaitingAlertWithOneLineEach) {
  notifier.hold_outcomes = true;
  auto alerts = make(3);
  for (int i = 1; i <= 6; ++i) alerts.show("A" + std::to_string(i), "b", "");
  // A1 is with the service; A2 and A3 were the oldest waiting when A5 and A6 came.
  EXPECT_EQ(alerts.waiting(), 3u);
  EXPECT_EQ(diagnostics, (Lines{std::string(desktop::kAlertDroppedLine),
                                std::string(desktop::kAlertDroppedLine)}));
  while (notifier.held() > 0) notifier.settle(ToastOutcome::Shown);
  EXPECT_EQ(notifier.handed_over(), (Lines{"toast:A1", "toast:A4", "toast:A5", "toast:A6"}));
  EXPECT_TRUE(fake::log_messages(scratch.path()).empty());
}

TEST_F(AlertQueueTest, OutcomesGivenDuringTheCallAreHandledWithoutRecursion) {
  // The fake answers inside show_toast(); a long queue must drain in a loop,
  // not one stack frame per alert.
  notifier.accept_toasts = false;
  auto alerts = make(100000);
  for (int i = 0; i < 20000; ++i) alerts.show("t", "b", "");
  EXPECT_EQ(notifier.plain().size(), 20000u);
  EXPECT_EQ(alerts.waiting(), 0u);
}

TEST_F(AlertQueueTest, AnOutcomeAfterTheAlertsAreGoneIsIgnored) {
  notifier.hold_outcomes = true;
  {
    auto alerts = make(8);
    alerts.show("A1", "b", "");
    alerts.show("A2", "b", "");
  }
  notifier.settle(ToastOutcome::Refused);
  EXPECT_TRUE(notifier.plain().empty());
  EXPECT_TRUE(fake::log_messages(scratch.path()).empty());
}

TEST_F(AlertQueueTest, AlertsFromManyThreadsWithOutcomesFromAnotherEachEndOnceInTheirOrder) {
  notifier.hold_outcomes = true;
  constexpr int kThreads = 6;
  constexpr int kPerThread = 200;
  auto alerts = make(kThreads * kPerThread);
  std::thread settler([&] {
    int n = 0;
    // Alternate the outcomes until every alert has had one.
    while (n < kThreads * kPerThread) {
      if (notifier.held() == 0) {
        std::this_thread::yield();
        continue;
      }
      notifier.settle(n++ % 3 == 0 ? ToastOutcome::Refused : ToastOutcome::Shown);
    }
  });
  std::vector<std::thread> raisers;
  for (int t = 0; t < kThreads; ++t)
    raisers.emplace_back([&alerts, t] {
      for (int i = 0; i < kPerThread; ++i)
        alerts.show(std::to_string(t) + ":" + std::to_string(i), "b", "");
    });
  for (auto& r : raisers) r.join();
  settler.join();

  const auto shown = notifier.handed_over();
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(kThreads * kPerThread));
  std::map<int, int> next;
  for (const auto& entry : shown) {
    const std::string title = entry.substr(entry.find(':') + 1);
    const int t = std::stoi(title);
    EXPECT_EQ(std::stoi(title.substr(title.find(':') + 1)), next[t]++) << "out of order: " << entry;
  }
  EXPECT_EQ(fake::log_messages(scratch.path()).size(), notifier.plain().size());
  EXPECT_TRUE(diagnostics.empty());
}

}  // namespace
}  // namespace velquor
