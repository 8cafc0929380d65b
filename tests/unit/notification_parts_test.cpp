// The pieces a platform notifier shares: the click handlers it keeps for
// toasts on the screen, and the escaping for services that read markup.

#include <gtest/gtest.h>

#include "platform/common/notification_clicks.hpp"
#include "platform/common/notification_markup.hpp"

namespace velquor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = NotificationClicks::Clock;

TEST(NotificationClicks, AHandlerRunsOnceAndIsForgottenWhenClosed) {
  NotificationClicks clicks(10min, 8);
  // Times are passed in by the caller, so the test moves the clock without sleeping.
  const Clock::time_point t0{};
  int runs = 0;
  clicks.add(7, [&] { ++runs; }, t0);
  // Adds 10 so that running the wrong handler would show in the count.
  clicks.add(8, [&] { runs += 10; }, t0);
  auto handler = clicks.take(7, t0 + 1s);
  ASSERT_TRUE(handler);
  (*handler)();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(clicks.take(7, t0 + 2s)) << "a toast is clicked once";
  clicks.forget(8);  // closed by the service
  EXPECT_FALSE(clicks.take(8, t0 + 2s));
  // Taking and forgetting both remove the entry, so neither id still uses up capacity.
  EXPECT_EQ(clicks.size(), 0u);
}

TEST(NotificationClicks, HandlersOfToastsNeverReportedClosedExpireAndStayBounded) {
  NotificationClicks clicks(10min, 4);
  const Clock::time_point t0{};
  for (std::uint32_t id = 1; id <= 4; ++id) clicks.add(id, [] {}, t0 + id * 1s);
  // Id 4 was added at 4 s, so it is 9 min 56 s old here.
  EXPECT_TRUE(clicks.take(4, t0 + 10min)) << "still within its lifetime";
  // Id 1 was added at 1 s and is exactly 10 minutes old: the end of the lifetime already counts as
  // expired.
  EXPECT_FALSE(clicks.take(1, t0 + 10min + 1s)) << "expired";

  // Past the capacity the oldest goes first, whatever the ids.
  for (std::uint32_t id = 100; id < 110; ++id) clicks.add(id, [] {}, t0 + 11min + (id - 100) * 1s);
  EXPECT_EQ(clicks.size(), 4u);
  // Id 105 is only 55 s old, so the bound removed it and not its age. Of ten handlers added, the
  // last four, 106 to 109, remain.
  EXPECT_FALSE(clicks.take(105, t0 + 12min));
  EXPECT_TRUE(clicks.take(106, t0 + 12min));
  EXPECT_TRUE(clicks.take(109, t0 + 12min));
}

TEST(NotificationClicks, AnIdGivenAgainReplacesTheOldHandler) {
  NotificationClicks clicks(10min, 4);
  int which = 0;
  clicks.add(1, [&] { which = 1; }, Clock::time_point{});
  clicks.add(1, [&] { which = 2; }, Clock::time_point{});
  (*clicks.take(1, Clock::time_point{}))();
  EXPECT_EQ(which, 2);
}

// An ampersand is escaped even where it already begins an entity, so the reader sees the text as
// written. Quotes and UTF-8 bytes pass through unchanged.
TEST(NotificationMarkup, EscapesWhatWouldStartATagOrAnEntity) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"AAPL crossed 200", "AAPL crossed 200"},
      {"P&L <b>up</b> > 5%", "P&amp;L &lt;b&gt;up&lt;/b&gt; &gt; 5%"},
      {"&amp; stays visible", "&amp;amp; stays visible"},
      {"quotes ' \" and \xE2\x80\x94 dash", "quotes ' \" and \xE2\x80\x94 dash"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_body_markup(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace velquor::platform
