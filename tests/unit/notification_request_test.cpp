/*
 * Checks how a toast, a plain notification and a page's note are each turned into the one request
 * record meant for the desktop's notification service. A single table holds each built request
 * beside the one expected, and one loop compares them field by field. A toast brings its own
 * sender id, while the other two kinds get it as a second argument. The cases share nothing but
 * the list with the "Open" button, so a new one needs only a new row.
 */
#include <gtest/gtest.h>

#include "desktop/notification_request.hpp"

namespace velquor::desktop {
namespace {

TEST(NotificationRequest, ToastsPlainAndPageNotificationsAsTheyAreSent) {
  // A toast is expected to carry exactly this action, which makes it clickable. Plain
  // notifications carry none, and a page's note has just the buttons the page gave.
  const std::vector<NotificationAction> open{{"default", "Open"}};
  const struct Case {
    const char* name;
    // Built while the table is initialised, before the loop starts, so a crash in the conversion
    // itself is not reported under a case name.
    NotificationRequest built;
    // Filled by position: name, summary, body, actions, sender, expiry, urgency, sound. Rows for
    // toasts and plain notifications stop after the expiry, so their last two fields are compared
    // with the record's defaults.
    NotificationRequest expected;
  } cases[] = {
      {"a long toast: clickable, named by its sender, 25 s",
       notification_request(ports::Toast{"ai.velquor.desktop", "Velquor", "AAPL > 200", "Crossed",
                                         ports::ToastDuration::Long}),
       {"Velquor", "AAPL > 200", "Crossed", open, "ai.velquor.desktop", 25000}},
      {"a short toast: the service's own expiry",
       notification_request(ports::Toast{"ai.velquor.desktop", "Velquor", "T", "B",
                                         ports::ToastDuration::Short}),
       {"Velquor", "T", "B", open, "ai.velquor.desktop", NotificationRequest::kServerDefault}},
      {"the sender comes from the toast, not from the notifier",
       notification_request(ports::Toast{"org.example.other", "Other", "T", "B",
                                         ports::ToastDuration::Long}),
       {"Other", "T", "B", open, "org.example.other", 25000}},
      {"a toast without a sender names none",
       notification_request(ports::Toast{"", "Velquor", "T", "B", ports::ToastDuration::Long}),
       {"Velquor", "T", "B", open, "", 25000}},
      {"a plain notification: no actions, the service's expiry",
       notification_request(ports::PlainNotification{"Velquor", "Still running", "In the tray"},
                            "ai.velquor.desktop"),
       {"Velquor", "Still running", "In the tray", {}, "ai.velquor.desktop",
        NotificationRequest::kServerDefault}},
      {"texts go as given; escaping is the service's concern",
       notification_request(ports::PlainNotification{"Velquor", "<b>&", "a < b & c"}, ""),
       {"Velquor", "<b>&", "a < b & c", {}, "", NotificationRequest::kServerDefault}},
      {"a page's notification: its buttons in order, its urgency",
       notification_request(ports::PageNote{"Velquor", "Fill", "100 AAPL",
                                            {{"default", ""}, {"view", "View"}},
                                            ports::NoteUrgency::Critical, false},
                            "ai.velquor.desktop"),
       {"Velquor", "Fill", "100 AAPL", {{"default", ""}, {"view", "View"}}, "ai.velquor.desktop",
        NotificationRequest::kServerDefault, 2, false}},
      {"a quiet, unimportant page notification without buttons",
       notification_request(ports::PageNote{"Velquor", "T", "B", {}, ports::NoteUrgency::Low, true},
                            "ai.velquor.desktop"),
       {"Velquor", "T", "B", {}, "ai.velquor.desktop", NotificationRequest::kServerDefault, 0,
        true}},
      {"a page notification of normal urgency says so",
       notification_request(ports::PageNote{"Velquor", "T", "B", {}, ports::NoteUrgency::Normal,
                                            false},
                            ""),
       {"Velquor", "T", "B", {}, "", NotificationRequest::kServerDefault, 1, false}},
  };
  for (const Case& c : cases) {
    // The comparisons below are shared by all rows, so without the name a failure would not tell
    // which row it came from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.built.app_name, c.expected.app_name);
    EXPECT_EQ(c.built.summary, c.expected.summary);
    EXPECT_EQ(c.built.body, c.expected.body);
    EXPECT_EQ(c.built.actions, c.expected.actions);
    EXPECT_EQ(c.built.desktop_entry, c.expected.desktop_entry);
    EXPECT_EQ(c.built.expire_timeout_ms, c.expected.expire_timeout_ms);
    // For a page's note Low, Normal and Critical become 0, 1 and 2.
    EXPECT_EQ(c.built.urgency, c.expected.urgency);
    EXPECT_EQ(c.built.suppress_sound, c.expected.suppress_sound);
  }
}

}  // namespace
}  // namespace velquor::desktop
