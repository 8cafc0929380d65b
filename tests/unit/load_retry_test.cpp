#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windows/load_retry.hpp"

namespace velquor::windows {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

constexpr std::string_view kDashboard = "https://www.velquor.ai/dashboard?desktop=1";

class LoadRetryTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{};
  LoadRetry retry{[this] { return now; }};

  // Lets the pending wait pass and takes the retry, as the window's timer does.
  std::optional<std::string> wait_and_take() {
    const auto left = retry.wait_left();
    if (!left) return std::nullopt;
    now += *left;
    return retry.take_due();
  }
};

TEST(LoadErrorTest, OnlyReachabilityFailuresShowThePage) {
  const struct {
    LoadError error;
    std::string_view code;
  } cases[] = {
      {LoadError::Offline, "offline"},        {LoadError::NameNotResolved, "dns"},
      {LoadError::ConnectionRefused, "refused"}, {LoadError::TimedOut, "timeout"},
      {LoadError::ConnectionFailed, "network"}, {LoadError::Tls, "tls"},
      {LoadError::ServerError, "server"},     {LoadError::Cancelled, ""},
      {LoadError::Policy, ""},                {LoadError::Other, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reason_code(c.error), c.code);
    EXPECT_EQ(is_unreachable(c.error), !c.code.empty()) << c.code;
  }
}

TEST(LoadErrorTest, A5xxAnswerShowsItsOwnPageOnlyWhenItBringsAnHtmlDocument) {
  const struct {
    std::string_view mime;
    std::optional<std::uint64_t> length;
    bool own;
  } cases[] = {
      {"text/html", 2048, true},         // a maintenance notice
      {"text/html", std::nullopt, true},  // sent without a length (chunked)
      {"TEXT/HTML", 10, true},            {"application/xhtml+xml", 10, true},
      {"text/html", 0, false},            // declared empty
      {"application/json", 40, false},    // an API's error, no page for a person
      {"text/plain", 15, false},          {"", 100, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_own_error_page(c.mime, c.length), c.own)
        << c.mime << " " << (c.length ? std::to_string(*c.length) : "no length");
}

TEST_F(LoadRetryTest, WaitDoublesWithEachFailureUpToTheLongest) {
  std::vector<seconds> waits;
  for (int i = 0; i < 8; ++i) {
    const auto wait = retry.failed(kDashboard, LoadError::ConnectionRefused);
    ASSERT_TRUE(wait);
    waits.push_back(std::chrono::duration_cast<seconds>(*wait));
    EXPECT_EQ(retry.take_due(), std::nullopt) << "nothing is due before the wait has passed";
    now += *wait - 1ms;
    EXPECT_EQ(retry.take_due(), std::nullopt);
    now += 1ms;
    EXPECT_EQ(retry.take_due(), std::string(kDashboard)) << "the retry returns to the failed address";
    EXPECT_EQ(retry.take_due(), std::nullopt) << "one retry per failure";
  }
  EXPECT_EQ(waits, (std::vector<seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
}

TEST_F(LoadRetryTest, ACommittedPageStartsTheNextFailureAfresh) {
  retry.failed(kDashboard, LoadError::NameNotResolved);
  wait_and_take();
  retry.failed(kDashboard, LoadError::NameNotResolved);
  wait_and_take();
  retry.started(kDashboard);
  retry.committed();
  EXPECT_EQ(retry.failures(), 0u);
  EXPECT_EQ(retry.wait_left(), std::nullopt);
  EXPECT_EQ(retry.failed(kDashboard, LoadError::Tls), LoadRetry::Duration(2s));
}

TEST_F(LoadRetryTest, FailuresThatAreNotAboutReachingTheSiteChangeNothing) {
  for (auto error : {LoadError::Cancelled, LoadError::Policy, LoadError::Other})
    EXPECT_EQ(retry.failed(kDashboard, error), std::nullopt);
  // Only web addresses are retried.
  for (auto address : {"velquor-app://localhost/blank.html", "file:///etc/passwd", "not a url",
                       "javascript:alert(1)"})
    EXPECT_EQ(retry.failed(address, LoadError::ConnectionFailed), std::nullopt) << address;
  EXPECT_EQ(retry.failures(), 0u);
  EXPECT_EQ(retry.wait_left(), std::nullopt);
  EXPECT_TRUE(retry.failed("http://www.velquor.localhost:18765/dashboard", LoadError::Offline));
}

TEST_F(LoadRetryTest, NetworkBackRetriesAtOnceButNotFasterThanTheFirstWait) {
  for (int i = 0; i < 5; ++i) {  // the fifth failure waits 32 s
    retry.failed(kDashboard, LoadError::Offline);
    if (i < 4) wait_and_take();
  }
  EXPECT_EQ(retry.wait_left(), LoadRetry::Duration(32s));
  EXPECT_EQ(retry.network_changed(false), std::nullopt) << "going offline brings nothing forward";
  EXPECT_EQ(retry.wait_left(), LoadRetry::Duration(32s));

  // The last attempt was 0 s ago: the retry comes 2 s after it, not 32 s.
  EXPECT_EQ(retry.network_changed(true), LoadRetry::Duration(2s));
  now += 5s;
  EXPECT_EQ(retry.network_changed(true), LoadRetry::Duration(0s));
  EXPECT_EQ(retry.take_due(), std::string(kDashboard));
  // Loading now: more network news changes nothing until the outcome.
  EXPECT_EQ(retry.network_changed(true), std::nullopt);
}

TEST_F(LoadRetryTest, NetworkBackWithNothingPendingDoesNothing) {
  EXPECT_EQ(retry.network_changed(true), std::nullopt);
  EXPECT_EQ(retry.take_due(), std::nullopt);
  // The first failure's wait is never stretched by network news.
  retry.failed(kDashboard, LoadError::Offline);
  EXPECT_EQ(retry.network_changed(true), LoadRetry::Duration(0s))
      << "no attempt was made by the retry yet, so it may come at once";
}

TEST_F(LoadRetryTest, ALoadElsewhereReplacesThePendingRetry) {
  retry.failed(kDashboard, LoadError::ConnectionRefused);
  // The pool sends the window to a new chart while the page is shown.
  retry.started("https://www.velquor.ai/quote/MSFT?desktop=1&chartonly=1");
  EXPECT_EQ(retry.wait_left(), std::nullopt);
  now += 1h;
  EXPECT_EQ(retry.take_due(), std::nullopt) << "the old address must not come back";

  // That load fails too: the chart's address is the one retried, and the
  // failures in a row go on counting.
  EXPECT_EQ(retry.failed("https://www.velquor.ai/quote/MSFT?desktop=1&chartonly=1",
                         LoadError::ConnectionRefused),
            LoadRetry::Duration(4s));
  EXPECT_EQ(wait_and_take(), "https://www.velquor.ai/quote/MSFT?desktop=1&chartonly=1");
}

TEST_F(LoadRetryTest, TheRetrysOwnLoadKeepsItsPlace) {
  retry.failed(kDashboard, LoadError::ServerError);
  ASSERT_TRUE(wait_and_take());
  retry.started(kDashboard);
  EXPECT_EQ(retry.failed(kDashboard, LoadError::ServerError), LoadRetry::Duration(4s));
  // A navigation elsewhere during the retry's load replaces it as well.
  ASSERT_TRUE(wait_and_take());
  retry.started("https://www.velquor.ai/news");
  retry.committed();
  EXPECT_EQ(retry.wait_left(), std::nullopt);
  EXPECT_EQ(retry.failures(), 0u);
}

}  // namespace
}  // namespace velquor::windows
