/*
 * Checks the built-in HTML pages: which page answers a path, and what its body holds. The fixture
 * builds the pages anew for each test from one fixed site address, and the tests read them through
 * serve, so path lookup and page content are exercised together. Several tests search the body for
 * exact markup, so a change of style or wording in a page has to be repeated here. The last test
 * compares served bodies with files on disk and needs VELQUOR_SOURCE_DIR to name the source tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/config.hpp"
#include "pages/local_pages.hpp"

namespace velquor::pages {
namespace {

class LocalPagesTest : public ::testing::Test {
 protected:
  LocalPagesTest() {
    auto config = base::build_config("https://www.velquor.ai");
    pages.emplace(LocalPages::build(*config));
  }
  // An optional lets the pages be built in the constructor body, after the config they are made
  // from exists.
  std::optional<LocalPages> pages;
};

// The match is exact: case, the leading slash and a trailing slash all count, so "/BLANK.HTML",
// "blank.html" and "/blank.html/" fall back to the index page just as an unknown path does.
TEST_F(LocalPagesTest, PathsAnswerTheirPageAndNothingFails) {
  const struct {
    std::string_view path, page;
  } cases[] = {{"/blank.html", "/blank.html"}, {"/index.html", "/index.html"}, {"/", "/index.html"},
               {"", "/index.html"},            {"/nope.js", "/index.html"},   {"/BLANK.HTML", "/index.html"},
               {"/blank.html/", "/index.html"}, {"blank.html", "/index.html"}};
  for (const auto& c : cases) {
    const auto page = pages->serve(c.path);
    EXPECT_EQ(page.path, c.page) << c.path;
    EXPECT_EQ(page.mime_type, "text/html");
  }
}

TEST_F(LocalPagesTest, BothPagesShareTheLook) {
  for (auto path : {"/blank.html", "/index.html"}) {
    const std::string body(pages->serve(path).body);
    EXPECT_TRUE(body.starts_with("<!doctype html>\r\n")) << path;
    EXPECT_TRUE(body.ends_with("</html>\r\n")) << path;
    EXPECT_EQ(body.find("\n"), body.find("\r\n") + 1) << "every line ends in CRLF";
    // The check above covers only the first line break; this loop covers the rest. ASSERT leaves
    // the whole test at the first bare LF, so a wrongly converted file gives one message instead
    // of one per line.
    for (std::size_t i = 0; i < body.size(); ++i)
      if (body[i] == '\n') ASSERT_EQ(body[i - 1], '\r') << path << " at " << i;
    EXPECT_NE(body.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(body.find("<title>Velquor</title>"), std::string::npos);
    EXPECT_NE(body.find("<div style=\"text-align:center\">"), std::string::npos);
    EXPECT_NE(body.find("&gt;_</div>"), std::string::npos);
  }
}

TEST_F(LocalPagesTest, BlankPage) {
  const std::string body(pages->serve("/blank.html").body);
  EXPECT_NE(body.find("<body style=\"margin:0;height:100vh;display:grid;place-items:center;"
                      "background:#0d1733;color:#7f8bab;font-family:system-ui,sans-serif\">"),
            std::string::npos);
  EXPECT_NE(body.find("<div style=\"font-size:34px;color:#00ff5a;font-weight:800\">&gt;_</div>"),
            std::string::npos);
  EXPECT_NE(body.find("<div style=\"font-size:12.5px;margin-top:8px\">Ready \xE2\x80\x94 pick a chart "
                      "or panel from Velquor</div>"),
            std::string::npos);
  EXPECT_EQ(body.find("<script"), std::string::npos);
}

TEST_F(LocalPagesTest, IndexPageRedirectsToTheSiteDashboard) {
  const std::string body(pages->serve("/").body);
  EXPECT_NE(body.find("color:#e8eefc;font-family:system-ui,sans-serif\">"), std::string::npos);
  EXPECT_NE(body.find("<div style=\"font-size:42px;color:#00ff5a;font-weight:800\">&gt;_</div>"),
            std::string::npos);
  EXPECT_NE(body.find("<div style=\"margin-top:10px;font-weight:700\">Velquor</div>"), std::string::npos);
  EXPECT_NE(body.find("<div style=\"opacity:.65;font-size:13px;margin-top:6px\">Connecting to "
                      "velquor.ai\xE2\x80\xA6</div>"),
            std::string::npos);
  EXPECT_NE(body.find("<script>location.replace('https://www.velquor.ai/dashboard');</script>"),
            std::string::npos);
  EXPECT_EQ(body.find('@'), std::string::npos) << "a placeholder was left in the page";
}

// The pages are served byte for byte as the files they are built from
// (the index page with its placeholders filled in).
TEST_F(LocalPagesTest, PagesAreTheBytesOfTheirFiles) {
  const auto file = [](std::string_view name) {
    std::ifstream in(std::string(VELQUOR_SOURCE_DIR) + "/src/pages/dist/" + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const std::string_view name : {"blank.html", "unreachable.html"}) {
    const std::string bytes = file(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(pages->serve("/" + std::string(name)).body, bytes) << name;
  }
  // Only the length is compared. The two placeholders take 11 + 6 = 17 bytes and their values 10 +
  // 22 = 32, so the served page is 15 bytes longer than its file. The sum assumes that each
  // placeholder occurs once; using one again in the file means changing it.
  EXPECT_EQ(pages->serve("/").body.size(), file("index.html").size() - std::string("@APEX_HOST@@SITE@").size() +
                                               std::string("velquor.aihttps://www.velquor.ai").size());
}

}  // namespace
}  // namespace velquor::pages
