// The order in which the shell's own notifications and the pages' ones go to
// the notification service: alerts never wait behind, nor are refused for,
// page notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/notification_lanes.hpp"

namespace velquor::platform {
namespace {

using Lanes = NotificationLanes<std::string>;
constexpr auto kAlerts = NotificationLane::Alerts;
constexpr auto kPages = NotificationLane::Pages;

// What a notifier with one call per lane sends, lane by lane, as the service
// answers: the alerts' lane served first.
std::vector<std::string> send_ready(Lanes& lanes) {
  std::vector<std::string> sent;
  for (NotificationLane lane : Lanes::kOrder)
    if (lanes.advance(lane)) sent.push_back(*lanes.current(lane));
  return sent;
}

TEST(NotificationLanes, AnAlertGoesOutBesideAFloodOfPageNotifications) {
  Lanes lanes(4, 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lanes.push(kPages, "page" + std::to_string(i)));
  // The page lane is full: the page's next one is handed back...
  EXPECT_EQ(lanes.push(kPages, "page3"), "page3");
  // ...while the alert and its fallback are still taken.
  EXPECT_FALSE(lanes.push(kAlerts, "toast"));
  EXPECT_EQ(send_ready(lanes), (std::vector<std::string>{"toast", "page0"}));

  // The page's call is still out (a slow service): the alert's fallback does
  // not wait for it.
  EXPECT_FALSE(lanes.push(kAlerts, "plain"));
  EXPECT_EQ(lanes.finish(kAlerts), "toast");
  EXPECT_EQ(send_ready(lanes), (std::vector<std::string>{"plain", "page0"}));
  EXPECT_EQ(lanes.waiting(kPages), 2u);
}

TEST(NotificationLanes, EachLaneSendsOneAtATimeInTheOrderGiven) {
  Lanes lanes(8, 8);
  for (const char* job : {"a1", "a2"}) lanes.push(kAlerts, job);
  for (const char* job : {"p1", "p2"}) lanes.push(kPages, job);
  std::vector<std::string> order;
  while (!send_ready(lanes).empty()) {
    for (NotificationLane lane : Lanes::kOrder)
      if (auto done = lanes.finish(lane)) order.push_back(*done);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "p1", "a2", "p2"}));
  EXPECT_FALSE(lanes.finish(kPages)) << "nothing left";
}

TEST(NotificationLanes, AFullAlertLaneRefusesAlertsOnly) {
  Lanes lanes(1, 1);
  EXPECT_FALSE(lanes.push(kAlerts, "a1"));
  EXPECT_EQ(lanes.push(kAlerts, "a2"), "a2");
  EXPECT_FALSE(lanes.push(kPages, "p1"));
  // Taken into the current slot, a job makes room behind it.
  lanes.advance(kAlerts);
  EXPECT_FALSE(lanes.push(kAlerts, "a2"));
}

}  // namespace
}  // namespace velquor::platform
