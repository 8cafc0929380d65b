/*
 * Checks the record that build_config makes from a site origin: the product identity, the window
 * table and the addresses derived from the origin. The result holds either a record or an error,
 * so tests assert success before reading fields. app::build_context takes the same origin and has
 * to fail on the same bad input, which keeps the program from starting with an address it cannot
 * use.
 */
#include <gtest/gtest.h>

#include "base/config.hpp"
#include "app/context.hpp"

namespace velquor::base {
namespace {

TEST(Config, BuiltInRecord) {
  auto c = build_config("https://www.velquor.ai");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->identity.product_name, "Velquor");
  EXPECT_EQ(c->identity.version.text(), "0.3.4");
  EXPECT_EQ(c->identity.identifier, "ai.velquor.desktop");
  EXPECT_EQ(c->identity.package_name, "velquor-desktop");
  // The escapes are the UTF-8 bytes of a dash, written out so that the comparison does not depend
  // on the encoding the compiler assumes for the source.
  EXPECT_EQ(c->identity.description, "Velquor \xE2\x80\x94 live US market scanners, screeners & charts");
  EXPECT_EQ(c->site, "https://www.velquor.ai");
  EXPECT_EQ(c->apex, "https://velquor.ai");
  EXPECT_EQ(c->apex_host, "velquor.ai");
  EXPECT_EQ(c->link_scheme, "velquor");
  // The local scheme's name is left open; what matters is that it never equals the link scheme.
  EXPECT_NE(c->local_scheme, c->link_scheme);
  EXPECT_EQ(c->default_icon.width, 16);
  EXPECT_EQ(c->default_icon.height, 16);
  // Four bytes a pixel: 16 * 16 * 4 = 1024.
  EXPECT_EQ(c->default_icon.rgba.size(), 1024u);
  EXPECT_EQ(c->packaging_icon_sizes, (std::vector<int>{16, 32, 48, 64, 256}));
}

TEST(Config, WindowTable) {
  auto c = build_config("https://www.velquor.ai");
  ASSERT_TRUE(c);
  // Must stop the test on failure, since the lines below index the table up to entry 3.
  ASSERT_EQ(c->windows.size(), 4u);
  const auto& m = c->windows[0];
  EXPECT_EQ(m.label, "main");
  EXPECT_EQ(m.start_address, "https://www.velquor.ai/dashboard?desktop=1");
  EXPECT_EQ(m.title, "Velquor \xE2\x80\x94 Markets Terminal");
  EXPECT_EQ(m.inner.width, 1440);
  EXPECT_EQ(m.inner.height, 900);
  EXPECT_EQ(m.min_inner.width, 1024);
  EXPECT_EQ(m.min_inner.height, 680);
  EXPECT_EQ(m.placement, Placement::Centred);
  EXPECT_EQ(m.start_state, StartState::Maximised);
  EXPECT_EQ(m.visibility, Visibility::Visible);

  // The expected sizes of the hidden windows in table order. The third is tall and narrow and has
  // a smaller minimum width than the others.
  const struct {
    std::string_view label;
    Size inner, min;
  } pooled[] = {{"aux-1", {960, 640}, {380, 380}},
                {"aux-2", {960, 640}, {380, 380}},
                {"aux-3", {480, 860}, {360, 380}}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Entry 0 is the main window, so the pooled ones start at index 1.
    const auto& w = c->windows[i + 1];
    EXPECT_EQ(w.label, pooled[i].label);
    EXPECT_EQ(w.start_kind, StartPage::Local);
    EXPECT_EQ(w.start_address, c->local_origin + "/blank.html");
    EXPECT_EQ(w.title, "Velquor");
    EXPECT_EQ(w.inner.width, pooled[i].inner.width);
    EXPECT_EQ(w.inner.height, pooled[i].inner.height);
    EXPECT_EQ(w.min_inner.width, pooled[i].min.width);
    EXPECT_EQ(w.min_inner.height, pooled[i].min.height);
    EXPECT_EQ(w.visibility, Visibility::Hidden);
    EXPECT_EQ(w.start_state, StartState::Normal);
    EXPECT_EQ(w.placement, Placement::Free);
  }
  // Compares addresses, not contents: window() points into the record's own table, so the pointer
  // is good only while that record lives. Labels are matched by exact case.
  EXPECT_EQ(c->window("aux-3"), &c->windows[3]);
  EXPECT_EQ(c->window("Main"), nullptr);
}

TEST(Config, SiteOriginAndApex) {
  const struct {
    std::string_view input, site, apex, apex_host;
  } cases[] = {
      {"https://www.velquor.ai", "https://www.velquor.ai", "https://velquor.ai", "velquor.ai"},
      {"https://www.velquor.ai/", "https://www.velquor.ai", "https://velquor.ai", "velquor.ai"},
      {"HTTPS://WWW.Velquor.AI:443", "https://www.velquor.ai", "https://velquor.ai", "velquor.ai"},
      {"http://www.velquor.localhost:18765", "http://www.velquor.localhost:18765",
       "http://velquor.localhost:18765", "velquor.localhost"},
      {"https://velquor.ai", "https://velquor.ai", "https://velquor.ai", "velquor.ai"},
      {"https://www.www.velquor.ai", "https://www.www.velquor.ai", "https://www.velquor.ai", "www.velquor.ai"},
  };
  for (const auto& c : cases) {
    auto config = build_config(c.input);
    ASSERT_TRUE(config) << c.input << ": " << config.error();
    EXPECT_EQ(config->site, c.site);
    EXPECT_EQ(config->apex, c.apex);
    EXPECT_EQ(config->apex_host, c.apex_host);
  }
}

TEST(Config, OriginsThatDoNotParseStopTheStart) {
  // Each entry breaks one rule: no scheme, a scheme other than http or https, a path, credentials,
  // a query, a fragment, a port above 65535 or no host. A lone trailing slash is the one extra
  // that is accepted, as the table above shows.
  for (std::string_view bad : {"", "notaurl", "www.velquor.ai", "ftp://www.velquor.ai",
                               "velquor://quote", "https://www.velquor.ai/app", "https://u:p@www.velquor.ai",
                               "https://www.velquor.ai?x=1", "https://www.velquor.ai#x",
                               "https://www.velquor.ai:99999", "https://"}) {
    EXPECT_FALSE(build_config(bad)) << bad;
    EXPECT_FALSE(app::build_context(bad)) << bad;
  }
}

// Guards the default itself: an origin that the rules above reject would stop each start of the
// program.
TEST(Config, TheBuiltInOriginBuilds) { EXPECT_TRUE(app::build_context(built_in_site_origin())); }

}  // namespace
}  // namespace velquor::base
