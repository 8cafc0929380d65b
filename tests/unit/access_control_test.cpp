/*
 * Checks which windows and page addresses may call the shell's commands, and which addresses the
 * opener may be given. The fixture builds a config for the site and an AccessControl from it anew
 * for each test. The tests first fix the resolved rule table, then the decisions that check draws
 * from it for accepted and refused callers, and the error a refusal carries. The last test builds
 * its own rules to show that they follow the configured origin.
 */
#include <gtest/gtest.h>

#include "base/config.hpp"
#include "bridge/access_control.hpp"

namespace velquor::bridge {
namespace {

class AccessTest : public ::testing::Test {
 protected:
  AccessTest() {
    config = *base::build_config("https://www.velquor.ai");
    acl.emplace(*AccessControl::build(config));
  }
  // Gives the same label as window and webview, so these tests never cover the two being
  // different.
  bool allowed(std::string_view command, std::string_view window, std::string_view url) const {
    return acl->check(command, window, window, url).has_value();
  }
  base::Config config;
  // Optional because it can be built only after the constructor body has filled config.
  std::optional<AccessControl> acl;
};

TEST_F(AccessTest, ResolvedRuleTable) {
  const std::string_view granted[] = {"close_charts", "list_charts", "mx_toast", "open_chart",
                                      "open_panel", "event.emit", "link.current", "opener.open"};
  EXPECT_EQ(acl->command_count(), 117u);  // the five commands and 112 operations
  for (auto command : granted) {
    const auto* rules = acl->rules_for(command);
    ASSERT_NE(rules, nullptr) << command;
    // The order matters: 0 is the shell's own pages, 1 the www host and 2 the bare domain.
    // MatchingRulesTravelWithTheCall expects these same indexes.
    ASSERT_EQ(rules->size(), 3u);
    EXPECT_EQ((*rules)[0].context, Context::Local);
    EXPECT_EQ((*rules)[1].context, Context::Remote);
    EXPECT_EQ((*rules)[1].url_pattern, "https://www.velquor.ai/*");
    EXPECT_EQ((*rules)[2].url_pattern, "https://velquor.ai/*");
    for (const auto& rule : *rules) {
      EXPECT_EQ(rule.window_patterns, (std::vector<std::string>{"aux-*", "main"}));
      EXPECT_TRUE(rule.webview_patterns.empty());
    }
  }
  // A permission's name is not a command, so looking it up finds no rules.
  EXPECT_EQ(acl->rules_for("allow-open-chart"), nullptr);
  for (auto permission : acl->grant().permissions) EXPECT_FALSE(permission.starts_with("deny-"));
  EXPECT_EQ(acl->grant().name, "site-access");
}

TEST_F(AccessTest, SitePagesInTheShellsWindowsMayCallEveryCommand) {
  // Upper-case scheme and host, the default port 443 and a fragment make no difference, and an
  // address without a path still fits the pattern ending in a slash and star.
  const std::string_view callers[][2] = {
      {"main", "https://www.velquor.ai/dashboard?desktop=1"},
      {"aux-2", "https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1"},
      {"aux-3", "https://velquor.ai/news"},
      {"aux-1", "velquor-app://localhost/blank.html"},
      {"main", "velquor-app://localhost/"},
      {"main", "HTTPS://WWW.VELQUOR.AI:443/x#frag"},
      {"main", "https://www.velquor.ai"},
  };
  for (const auto& [window, url] : callers)
    for (const auto& p : kCommandPermissions) EXPECT_TRUE(allowed(p.command, window, url)) << window << " " << url;
}

TEST_F(AccessTest, MatchingRulesTravelWithTheCall) {
  // The result holds indexes into the command's rules, here 1 for the www host only.
  EXPECT_EQ(*acl->check("open_chart", "main", "main", "https://www.velquor.ai/"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(*acl->check("open_chart", "main", "main", "https://velquor.ai/"), (std::vector<std::size_t>{2}));
  EXPECT_EQ(*acl->check("open_chart", "aux-1", "aux-1", "velquor-app://localhost/blank.html"),
            (std::vector<std::size_t>{0}));
}

TEST_F(AccessTest, HostileAddressesAndWindowsAreRefused) {
  // Many of these contain the site's address as text, but before an @, inside a longer host name,
  // in a path or query, or behind another scheme. They are refused only if the parsed scheme, host
  // and port are compared and not a text prefix. A non-default port or user name is refused for
  // the shell's own scheme too.
  const std::string_view hostile_urls[] = {
      "https://www.velquor.ai@evil.test/",
      "https://www.velquor.ai:pw@evil.test/dashboard",
      "https://www.velquor.ai.evil.test/",
      "https://www.velquor.ai-x.test/",
      "https://evil.test/https://www.velquor.ai/",
      "https://evil.test/?https://www.velquor.ai/",
      "http://www.velquor.ai/dashboard",
      "https://www.velquor.ai:8443/",
      "wss://www.velquor.ai/",
      "blob:https://www.velquor.ai/0f6c1d2e",
      "data:text/html,<script>1</script>",
      "about:blank",
      "about:srcdoc",
      "file:///home/user/index.html",
      "velquor-app://evil/blank.html",
      "velquor-app://localhost:1/blank.html",
      "velquor-app://user@localhost/blank.html",
      "velquor://quote/AAPL",
      "https://xn--vlquor-fsa.ai/",
      "javascript:alert(1)",
      "",
      "not a url",
      "null",
  };
  for (auto url : hostile_urls) EXPECT_FALSE(allowed("open_chart", "main", url)) << url;

  // Labels must match in full and with their case: "aux" lacks the hyphen of the aux-* pattern,
  // and "xaux-1" has a letter in front of it.
  const std::string_view hostile_windows[] = {"Main", "mainx", "main ", "", "aux", "AUX-1", "xaux-1", "settings"};
  for (auto window : hostile_windows)
    EXPECT_FALSE(allowed("open_chart", window, "https://www.velquor.ai/dashboard")) << window;
}

TEST_F(AccessTest, UnknownAndMisspeltNamesGetTheSameRefusal) {
  // Names are compared exactly, down to a trailing blank. The refusal repeats the name as it was
  // given.
  for (std::string_view name : {"open_chart ", "Open_chart", "openChart", "open-chart", "allow-open-chart",
                                "", "list_chart", "plugin:event|emit"}) {
    auto result = acl->check(name, "main", "main", "https://www.velquor.ai/");
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind, ErrorKind::Refused);
    EXPECT_EQ(result.error().message, "Command " + std::string(name) + " not allowed by ACL");
  }
  // A real command called from a foreign page gets the same wording as an unknown one, so the
  // message does not tell a caller which commands exist.
  auto foreign = acl->check("open_chart", "main", "main", "https://evil.test/");
  EXPECT_EQ(foreign.error().message, "Command open_chart not allowed by ACL");
}

TEST_F(AccessTest, OpenerScope) {
  // The scheme decides, whatever its case: mailto, tel, http and https pass. The bare word
  // "mailto" in the second list has no colon, so it is no address at all.
  for (std::string_view ok : {"mailto:someone@example.test", "tel:+15551234", "http://example.test/a",
                              "https://example.test/?q#f", "HTTPS://EXAMPLE.TEST"})
    EXPECT_TRUE(acl->opener_allows(ok)) << ok;
  for (std::string_view bad : {"file:///etc/passwd", "javascript:alert(1)", "velquor://quote/AAPL",
                               "ftp://example.test/", "data:text/plain,x", "", "mailto", "smb://host/share"})
    EXPECT_FALSE(acl->opener_allows(bad)) << bad;
}

TEST(AccessRulesForATestSite, FollowTheConfiguredOrigin) {
  // Scheme and port both come from this address, so https or port 18766 is refused below. The rule
  // for the bare domain is derived from the www host and keeps the port.
  const auto config = *base::build_config("http://www.velquor.localhost:18765");
  const auto acl = *AccessControl::build(config);
  EXPECT_TRUE(acl.check("open_chart", "main", "main", "http://www.velquor.localhost:18765/dashboard?desktop=1"));
  EXPECT_TRUE(acl.check("open_chart", "main", "main", "http://velquor.localhost:18765/"));
  EXPECT_FALSE(acl.check("open_chart", "main", "main", "http://www.velquor.localhost:18766/"));
  EXPECT_FALSE(acl.check("open_chart", "main", "main", "http://evil.localhost:18765/"));
  EXPECT_FALSE(acl.check("open_chart", "main", "main", "https://www.velquor.localhost:18765/"));
}

}  // namespace
}  // namespace velquor::bridge
