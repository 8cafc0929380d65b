/*
 * Checks what a velquor link makes the shell do, by each of the three ways it can arrive. A
 * running shell gets links as a JSON array or from the arguments of a second launch, and acts on
 * them by raising main and running a script in it. A first launch only records its link, for the
 * page to ask for later. JSON events count only after run_startup_hook(), so tests that send them
 * call it first.
 */
#include <gtest/gtest.h>

#include "base/debug_log.hpp"
#include "desktop/links.hpp"
#include "windows/page_scripts.hpp"
#include "fake/shell_fixture.hpp"

namespace velquor {
namespace {

using Ops = std::vector<std::string>;
using fake::ShellTest;
const std::string kSite(fake::kSite);
const Ops kShowMain{"main: show", "main: unminimize", "main: focus"};

// Builds the operations expected for a quote link: main is raised, then the page's openSym is
// tried, with a plain navigation as the fallback.
Ops open_sym(const std::string& sym) {
  Ops ops = kShowMain;
  ops.push_back("main: eval:try{openSym('" + sym + "')}catch(e){location.href='" + kSite + "/quote/" + sym + "'}");
  return ops;
}
// As above for other pages, except that the fallback address also carries ?desktop=1.
Ops mx_nav(const std::string& path) {
  Ops ops = kShowMain;
  ops.push_back("main: eval:try{mxNav('" + path + "')}catch(e){location.href='" + kSite + path + "?desktop=1'}");
  return ops;
}

TEST_F(ShellTest, EachLinkFormHasItsAction) {
  shell->run_startup_hook();
  const struct {
    std::string_view link;
    Ops ops;
  } cases[] = {
      {"velquor://quote/AAPL", open_sym("AAPL")},
      {"velquor://quote/brk.b/", open_sym("BRK.B")},
      {"velquor://quote/AAPL/x", open_sym("AAPLX")},
      {"velquor://quote", open_sym("QUOTE")},
      {"velquor://quote/", open_sym("QUOTE")},
      {"velquor://AAPL", open_sym("AAPL")},
      {"velquor://NEWS", mx_nav("/news")},
      {"velquor://news/", mx_nav("/news")},
      {"velquor://scanner/breakout?x=1#top", mx_nav("/scanner/breakout")},
      {"velquor://scanner//a//b//", mx_nav("/scanner/a//b")},
      {"velquor://Earnings/Today", mx_nav("/earnings/Today")},
      {"velquor://etfs", mx_nav("/etfs")},
      {"velquor://scanner/o'neil", mx_nav("/scanner/oneil")},
      {"velquor:AAPL", kShowMain},
      {"velquor:///news", kShowMain},
      {"VELQUOR://quote/msft", open_sym("MSFT")},
      {"velquor://quote/%24%24", open_sym("2424")},
      {"velquor://user:pw@quote:8080/ibm", open_sym("IBM")},
      {"velquor://$$$", {}},
      {"velquor://quote/$$", {}},
      {"other://quote/AAPL", {}},
      {"https://www.velquor.ai/quote/AAPL", {}},
  };
  for (const auto& c : cases) {
    windows.clear();
    shell->on_link_event(nlohmann::json::array({c.link}).dump());
    EXPECT_EQ(windows.all_ops(), c.ops) << c.link;
  }
}

TEST_F(ShellTest, LinkEventsActAllOrNothing) {
  // Before the start-up hook subscribes, announcements are not seen.
  shell->on_link_event(R"(["velquor://quote/AAPL"])");
  EXPECT_TRUE(windows.all_ops().empty());

  shell->run_startup_hook();
  // The array payloads start with a good link, so acting on entries as they are read would open
  // AAPL before the bad one was met. The whole event has to be checked first.
  for (std::string_view bad : {R"(["velquor://quote/AAPL", "not a url"])", R"("velquor://quote/AAPL")",
                               R"(["velquor://quote/AAPL", 3])", R"({"url":"velquor://quote/AAPL"})", "[", ""})
    shell->on_link_event(bad);
  EXPECT_TRUE(windows.all_ops().empty());

  // A well-formed address of another scheme is skipped and does not spoil the links around it.
  shell->on_link_event(R"(["velquor://quote/AAPL", "other://x", "velquor://news"])");
  Ops expected = open_sym("AAPL");
  for (const auto& op : mx_nav("/news")) expected.push_back(op);
  EXPECT_EQ(windows.all_ops(), expected);
}

TEST_F(ShellTest, SecondLaunchHandlesItsLinksInOrderOrBringsMainBack) {
  shell->run_startup_hook();
  // The count covers velquor links only, so flags, other schemes and the program path add nothing.
  // Main is raised by itself only when that count is 0; an empty argument list is treated the same
  // way.
  const struct {
    std::vector<std::string> argv;
    std::string count_line;
    Ops ops;
  } cases[] = {
      {{"/usr/bin/velquor"}, "second launch: 0 velquor links", kShowMain},
      {{}, "second launch: 0 velquor links", kShowMain},
      {{"/usr/bin/velquor", "--flag", "other://quote/AAPL", "not a url"}, "second launch: 0 velquor links", kShowMain},
      {{"/usr/bin/velquor", "velquor://quote/AAPL"}, "second launch: 1 velquor links", open_sym("AAPL")},
      {{"/usr/bin/velquor", "velquor://quote/AAPL", "velquor://news"}, "second launch: 2 velquor links", [] {
         Ops ops = open_sym("AAPL");
         for (const auto& op : mx_nav("/news")) ops.push_back(op);
         return ops;
       }()},
      // A link that asks for nothing still counts, and main is not raised.
      {{"velquor", "velquor://$$$"}, "second launch: 1 velquor links", {}},
  };
  for (const auto& c : cases) {
    windows.clear();
    shell->on_second_launch(c.argv, "/home/user");
    EXPECT_EQ(windows.all_ops(), c.ops) << c.count_line;
    // Looks at the last line because the log is not cleared between cases and also holds the
    // banner.
    EXPECT_EQ(log().back(), c.count_line);
  }
}

TEST_F(ShellTest, FirstLaunchRecordsItsLinkWithoutActingOnIt) {
  const std::vector<std::string> argv{"/usr/bin/velquor", "VELQUOR://Quote/aapl"};
  shell->on_first_launch(argv);
  shell->run_startup_hook();
  // The link comes back exactly as it was typed, with its capitals.
  EXPECT_EQ(*shell->current_link(site_caller()), "VELQUOR://Quote/aapl");
  EXPECT_TRUE(windows.all_ops().empty());
  EXPECT_EQ(log().size(), 1u) << "only the banner";
}

TEST(CurrentLink, OnlyTheProgramPathAndOneLinkRecordALink) {
  fake::FakeWindowHost windows;
  fake::FakeSystem system;
  base::DebugLog log(system);
  windows::PageScripts scripts(kSite);
  desktop::Links links(windows, scripts, log, "velquor");
  using Args = std::vector<std::string>;
  EXPECT_EQ(links.current_link_of(Args{"velquor", "velquor://news"}), "velquor://news");
  EXPECT_EQ(links.current_link_of(Args{"velquor"}), std::nullopt);
  // Two links are ambiguous, so neither is recorded.
  EXPECT_EQ(links.current_link_of(Args{"velquor", "velquor://news", "velquor://quote/A"}), std::nullopt);
  EXPECT_EQ(links.current_link_of(Args{"velquor", "https://www.velquor.ai/"}), std::nullopt);
  EXPECT_EQ(links.current_link_of(Args{"velquor", "--help"}), std::nullopt);
  // No arguments at all, not even a program path, must be handled without reading an element.
  EXPECT_EQ(links.current_link_of(Args{}), std::nullopt);
}

TEST_F(ShellTest, CurrentLinkIsNullWithoutOne) {
  shell->on_first_launch(std::vector<std::string>{"/usr/bin/velquor"});
  // A missing link reaches the page as a JSON null inside a successful result, not as an error.
  EXPECT_EQ(*shell->current_link(site_caller()), nullptr);
}

}  // namespace
}  // namespace velquor
