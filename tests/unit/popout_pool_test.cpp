/*
 * Tests how pop-out requests are made and how the pool shares its three windows among them.
 * Popouts turns a symbol or panel name into a key, a title and an address; the pool then raises
 * the window that already has the key, assigns a free one, or shows a notice in main.
 * FakeWindowHost records the window operations in order, and the log is read back from a scratch
 * directory. The later tests make calls overlap on several threads, where a window must be visible
 * exactly when it holds a slot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "base/debug_log.hpp"
#include "fake/fake_platform.hpp"
#include "windows/labels.hpp"
#include "windows/popout_pool.hpp"
#include "windows/popouts.hpp"

namespace velquor::windows {
namespace {

using Ops = std::vector<std::string>;
constexpr std::string_view kSite = "https://www.velquor.ai";
// The text after "eval:" must match PageScripts::pool_full_notice byte for byte.
const std::string kFullNotice =
    "eval:try{showToast('All 3 pop-out windows are in use \xE2\x80\x94 close one first.')}catch(e){}";

class PoolTest : public ::testing::Test {
 protected:
  // The members are already built when this runs, so the directory is in place before the first
  // message, though not before the log itself exists.
  PoolTest() { system.dir = scratch.path(); }
  std::vector<std::string> log() const { return fake::log_messages(scratch.path()); }
  void chart(std::string_view sym) { popouts.open_chart(sym); }

  // The order of these members matters: the log uses system, the pool uses windows and the log,
  // and popouts uses the pool. They are destroyed in reverse.
  fake::ScratchDir scratch;
  fake::FakeSystem system;
  fake::FakeWindowHost windows;
  base::DebugLog debug_log{system};
  PopoutPool pool{windows, debug_log};
  Popouts popouts{std::string(kSite), pool, debug_log};
};

TEST_F(PoolTest, FirstChartTakesAux1WithTitleNavigationShowAndFocus) {
  chart(" aapl ");
  // The title and the navigation come before show, so the window does not appear under the title
  // of its previous content.
  EXPECT_EQ(windows.all_ops(),
            (Ops{"aux-1: title:AAPL \xE2\x80\x94 Velquor",
                 "aux-1: eval:location.replace('https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1')",
                 "aux-1: show", "aux-1: focus"}));
  EXPECT_EQ(log(), (Ops{"open_chart: AAPL",
                        "aux assign aux-1 -> chart:AAPL (https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1)"}));
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-1", "chart:AAPL"}}));
}

TEST_F(PoolTest, SameContentRaisesItsWindowWithoutReloading) {
  chart("AAPL");
  windows.clear();
  chart("aapl");
  // Both spellings normalize to the key chart:AAPL. Neither a title nor an eval may appear, since
  // navigating again would reload the page the user has open.
  EXPECT_EQ(windows.all_ops(), (Ops{"aux-1: show", "aux-1: focus"}));
  EXPECT_EQ(log().back(), "aux reuse aux-1 -> chart:AAPL");
  EXPECT_EQ(pool.slots().size(), 1u);
}

TEST_F(PoolTest, FullPoolLogsAndShowsTheNoticeInMainOnly) {
  chart("AAPL");
  popouts.open_panel("news");
  chart("MSFT");
  windows.clear();
  chart("TSLA");
  // Charts and panels share the three windows, so the fourth content gets none. The windows in use
  // are neither raised nor replaced.
  EXPECT_EQ(windows.all_ops(), (Ops{"main: " + kFullNotice}));
  EXPECT_EQ(log().back(), "aux_open: no free slots");
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-1", "chart:AAPL"},
                                            {"aux-2", "panel:news"},
                                            {"aux-3", "chart:MSFT"}}));
}

TEST_F(PoolTest, ReleasedSlotIsReusedAndTableKeepsAssignmentOrder) {
  chart("AAPL");
  chart("MSFT");
  chart("TSLA");
  pool.release("aux-2");
  pool.release("aux-2");  // a label without an entry changes nothing
  chart("NVDA");
  // NVDA gets the freed aux-2 but stands last, because entries are kept in order of assignment and
  // not of label.
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-1", "chart:AAPL"},
                                            {"aux-3", "chart:TSLA"},
                                            {"aux-2", "chart:NVDA"}}));
  pool.release("aux-1");
  pool.release("aux-3");
  chart("AMD");
  // With aux-1 and aux-3 both free, the lower label is taken, even though aux-3 was released last.
  EXPECT_EQ(pool.slots().back(), (Slot{"aux-1", "chart:AMD"}));
}

TEST_F(PoolTest, MissingWindowsAreSkipped) {
  windows.remove_window("aux-1");
  chart("AAPL");
  // The request moves on to the next window, and the missing aux-1 gets no entry.
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-2", "chart:AAPL"}}));

  // A reuse whose window vanished falls through to a free slot; the stale
  // entry stays.
  windows.remove_window("aux-2");
  chart("AAPL");
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-2", "chart:AAPL"}, {"aux-3", "chart:AAPL"}}));

  windows.remove_window("aux-3");
  windows.remove_window("main");
  windows.clear();
  chart("MSFT");
  // With main gone as well there is nowhere to show the notice, so the log line is the one sign of
  // the refusal.
  EXPECT_TRUE(windows.all_ops().empty());
  EXPECT_EQ(log().back(), "aux_open: no free slots");
}

TEST_F(PoolTest, ChartSymbolsAndCloseChartsLeavePanelsAlone) {
  chart("AAPL");
  popouts.open_panel("news");
  chart("MSFT");
  // The symbols come back without their "chart:" prefix, in order of assignment, and the panel is
  // passed over.
  EXPECT_EQ(pool.chart_symbols(), (Ops{"AAPL", "MSFT"}));
  windows.clear();
  pool.close_charts();
  // Windows are hidden, not destroyed, so that the pool can hand them out again.
  EXPECT_EQ(windows.all_ops(), (Ops{"aux-1: hide", "aux-3: hide"}));
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-2", "panel:news"}}));
  EXPECT_TRUE(pool.chart_symbols().empty());
}

TEST_F(PoolTest, ConcurrentRequestsNeverShareASlot) {
  // Many threads ask for distinct contents at once; exactly three win a
  // window each and every other request ends as a full pool.
  constexpr int kThreads = 12;
  // Repeated because a single round might happen not to interleave. Releasing all three labels at
  // the end gives the next round an empty pool.
  for (int round = 0; round < 50; ++round) {
    std::vector<std::thread> threads;
    // The symbols differ, as in S0X0 to S0X11, so no request can reuse another's window. t and
    // round are captured by value because t changes while the threads run.
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([this, t, round] { chart("S" + std::to_string(round) + "X" + std::to_string(t)); });
    for (auto& th : threads) th.join();
    const auto slots = pool.slots();
    ASSERT_EQ(slots.size(), 3u);
    std::set<std::string> labels;
    for (const auto& s : slots) labels.insert(s.label);
    // A set drops duplicates, so three entries on fewer than three windows would show up here.
    ASSERT_EQ(labels.size(), 3u) << "two requests took the same window";
    for (auto label : kPooledLabels) pool.release(label);
  }
}

// A close_charts that arrives at a given point of an opening in progress,
// on another thread, as a page's second call would. The opening waits a
// moment for it there; a pool that orders the two lets it finish only after.
class CloseChartsMidway {
 public:
  CloseChartsMidway(fake::FakeWindowHost& windows, PopoutPool& pool, std::string_view label,
                    std::string_view op)
      : windows_(windows), pool_(pool) {
    // The hook outlives the constructor call, so it keeps its own copies of label and op instead
    // of the views.
    windows.after_apply = [this, label = std::string(label), op = std::string(op)](
                              std::string_view applied, const ports::WindowOp& what) {
      // The exchange comes last, so the flag is set by the matching operation alone. It lets the
      // hook start one close and no more, even if a further operation matches.
      if (applied != label || fake::describe(what) != op || started_.exchange(true)) return;
      // The close needs its own thread, because the hook runs in the middle of the opening. The
      // wait is limited: a pool that holds the close back until the opening is done would
      // otherwise never let either finish.
      done_ = std::async(std::launch::async, [this] { pool_.close_charts(); });
      done_.wait_for(std::chrono::milliseconds(300));
    };
  }
  ~CloseChartsMidway() {
    // The close may still be applying operations, so it has to end before the hook is taken away.
    if (done_.valid()) done_.wait();
    windows_.after_apply = nullptr;
  }

 private:
  fake::FakeWindowHost& windows_;
  PopoutPool& pool_;
  std::atomic<bool> started_{false};
  std::future<void> done_;
};

TEST_F(PoolTest, CloseChartsAndAnOpeningOnTheSameWindowAreOrdered) {
  // Whichever comes first, the window ends up visible exactly when it is
  // busy: never a hidden window holding a slot, never a shown one that is free.
  {
    // Closing while a chart is being assigned (shown, not yet recorded):
    // the close comes after the opening, so the chart goes again.
    CloseChartsMidway close(windows, pool, "aux-1", "show");
    chart("AAPL");
  }
  // Leaving the block waited for the close, so the state checked here is final.
  EXPECT_FALSE(windows.visible("aux-1"));
  EXPECT_TRUE(pool.slots().empty());

  // Reopening a chart while the close that hides it is under way: the
  // opening comes after the close and assigns the window anew.
  chart("AAPL");
  windows.clear();
  std::future<void> opened;
  std::atomic<bool> reopening{false};
  windows.after_apply = [&](std::string_view label, const ports::WindowOp& op) {
    // Fires on the first hide of aux-1, which is the moment when close_charts is at work on that
    // window.
    if (label != "aux-1" || !std::holds_alternative<ports::Hide>(op) || reopening.exchange(true)) return;
    opened = std::async(std::launch::async, [this] { chart("AAPL"); });
    opened.wait_for(std::chrono::milliseconds(300));
  };
  pool.close_charts();
  // The hide has started the opening by now; it may still be running after close_charts returns,
  // so the checks below have to wait for it.
  opened.wait();
  EXPECT_TRUE(windows.visible("aux-1"));
  EXPECT_EQ(pool.slots(), (std::vector<Slot>{{"aux-1", "chart:AAPL"}}));
  // The record was cleared after the opening, so hide in first place shows that the close went
  // ahead of the second chart request.
  EXPECT_EQ(windows.ops("aux-1").front(), "hide");
  // An "aux assign" line and not "aux reuse": the reopened chart must not latch on to the entry
  // that the close is removing.
  EXPECT_EQ(log().back(),
            "aux assign aux-1 -> chart:AAPL (https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1)");
}

TEST(Popouts, RequestsForChartsAndPanels) {
  // Chart input is normalized first and refused if nothing remains, as with "$$$". Panel names are
  // matched exactly, so a capital letter or a trailing blank is enough for a refusal.
  const struct {
    bool chart;
    std::string_view input;
    std::optional<PopoutRequest> expected;
  } cases[] = {
      {true, " aapl ", PopoutRequest{"open_chart: AAPL", "chart:AAPL", "AAPL \xE2\x80\x94 Velquor",
                                     "https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1"}},
      {true, "brk.b", PopoutRequest{"open_chart: BRK.B", "chart:BRK.B", "BRK.B \xE2\x80\x94 Velquor",
                                    "https://www.velquor.ai/quote/BRK.B?desktop=1&chartonly=1"}},
      {true, "ES=F", PopoutRequest{"open_chart: ES=F", "chart:ES=F", "ES=F \xE2\x80\x94 Velquor",
                                   "https://www.velquor.ai/quote/ES=F?desktop=1&chartonly=1"}},
      {true, "$$$", std::nullopt},
      {true, "", std::nullopt},
      {false, "movers", PopoutRequest{"open_panel: movers", "panel:movers", "Top Movers \xE2\x80\x94 Velquor",
                                      "https://www.velquor.ai/scanner/movers?desktop=1&panel=1"}},
      {false, "breakout", PopoutRequest{"open_panel: breakout", "panel:breakout",
                                        "Breaking Out \xE2\x80\x94 Velquor",
                                        "https://www.velquor.ai/scanner/breakout?desktop=1&panel=1"}},
      {false, "ep", PopoutRequest{"open_panel: ep", "panel:ep", "Episodic Pivots \xE2\x80\x94 Velquor",
                                  "https://www.velquor.ai/scanner/ep?desktop=1&panel=1"}},
      {false, "news", PopoutRequest{"open_panel: news", "panel:news", "Live News \xE2\x80\x94 Velquor",
                                    "https://www.velquor.ai/news?desktop=1&panel=1"}},
      {false, "News", std::nullopt},
      {false, "scanner", std::nullopt},
      {false, "movers ", std::nullopt},
      {false, "scanner/movers", std::nullopt},
      {false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = c.chart ? chart_request(kSite, c.input) : panel_request(kSite, c.input);
    // Comparing presence first makes it valid to read both values below; the refused rows leave
    // the loop at the next line.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.input;
    if (!got) continue;
    EXPECT_EQ(got->log_line, c.expected->log_line);
    EXPECT_EQ(got->key, c.expected->key);
    EXPECT_EQ(got->title, c.expected->title);
    EXPECT_EQ(got->url, c.expected->url);
  }
}

TEST_F(PoolTest, DroppedRequestsLogNothing) {
  // A refused name ends before the pool is asked, so there is neither a log line nor a notice in
  // main.
  chart("$$$");
  popouts.open_panel("News");
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(windows.all_ops().empty());
}

}  // namespace
}  // namespace velquor::windows
