// Our own URL pattern cases: the allow-list patterns the shell relies on and
// the look-alike URLs they must refuse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url_pattern.hpp"

namespace velquor::url {
namespace {

struct PatternCase {
  const char* pattern;
  std::vector<const char*> matching;
  std::vector<const char*> not_matching;
};

class UrlPatternTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(UrlPatternTable, MatchesExactlyTheIntendedUrls) {
  const PatternCase& c = GetParam();
  const auto pattern = UrlPattern::compile(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << c.pattern;
  for (const char* url : c.matching) {
    EXPECT_TRUE(pattern->matches(std::string_view(url))) << c.pattern << " should match " << url;
  }
  for (const char* url : c.not_matching) {
    EXPECT_FALSE(pattern->matches(std::string_view(url))) << c.pattern << " should not match " << url;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternTable,
    ::testing::Values(
        PatternCase{"https://www.velquor.ai/*",
                    {"https://www.velquor.ai/dashboard?desktop=1#x", "https://www.velquor.ai/",
                     "https://WWW.Velquor.AI/a/b", "https://www.velquor.ai:443/x",
                     "https://user:secret@www.velquor.ai/"},
                    {"http://www.velquor.ai/", "https://www.velquor.ai.evil.test/",
                     "https://www.velquor.ai@evil.test/", "https://www.velquor.ai:8443/",
                     "https://evil.test/https://www.velquor.ai/", "wss://www.velquor.ai/",
                     "not a url"}},
        PatternCase{"https://www.velquor.ai:443/*",
                    {"https://www.velquor.ai/dashboard", "https://www.velquor.ai:443/"},
                    {"https://www.velquor.ai:8443/", "http://www.velquor.ai:443/"}},
        PatternCase{"mailto:*",
                    {"mailto:someone@example.test", "MAILTO:someone@example.test?subject=hi"},
                    {"https://example.test/", "mailtox:someone@example.test"}},
        PatternCase{"https://*",
                    {"https://anything.test/path?q=1#frag", "https://a.b.c/"},
                    {"http://anything.test/", "https://anything.test:8443/"}},
        PatternCase{"https://*:*", {"https://anything.test:8443/x", "https://a.test/"}, {"http://a.test/"}},
        PatternCase{"http://www.example.test:8080/*",
                    {"http://www.example.test:8080/", "http://www.example.test:8080/a/b?c"},
                    {"http://www.example.test/", "http://www.example.test:8081/",
                     "https://www.example.test:8080/"}},
        PatternCase{"http://www.velquor.localhost:8123/*",
                    {"http://www.velquor.localhost:8123/", "http://www.velquor.localhost:8123/app"},
                    {"http://www.velquor.localhost/", "http://velquor.localhost:8123/"}},
        PatternCase{"velquor-app://localhost/*",
                    {"velquor-app://localhost/index.html", "velquor-app://localhost/",
                     "velquor-app://localhost/a/b?x#y"},
                    {"velquor-app://localhost2/", "velquor-app://evil/localhost/",
                     "velquor-app:localhost/", "https://localhost/"}},
        PatternCase{"https://*.velquor.ai/*",
                    {"https://app.velquor.ai/x", "https://a.b.velquor.ai/"},
                    {"https://velquor.ai/", "https://evilvelquor.ai/", "https://app.velquor.ai.evil.test/"}},
        PatternCase{"https://example.test/users/:id",
                    {"https://example.test/users/42", "https://example.test/users/42?tab=1"},
                    {"https://example.test/users/42/x", "https://example.test/users/",
                     "https://example.test/users"}},
        PatternCase{"https://example.test/files/*/raw",
                    {"https://example.test/files/a/raw", "https://example.test/files/a/b/raw"},
                    {"https://example.test/files/raw", "https://example.test/files/a/raw/x"}},
        PatternCase{"https://example.test/docs/:page?",
                    {"https://example.test/docs", "https://example.test/docs/intro"},
                    {"https://example.test/docs/", "https://example.test/docs/a/b"}},
        // Fixed text is canonicalised like a URL path, so both spellings of
        // a non-ASCII path match; existing percent-escapes are not decoded.
        PatternCase{"https://example.test/caf\xC3\xA9/*",
                    {"https://example.test/caf\xC3\xA9/x", "https://example.test/caf%C3%A9/x"},
                    {"https://example.test/cafe/x"}},
        PatternCase{"https://example.test/%7Euser/*",
                    {"https://example.test/%7Euser/x"},
                    {"https://example.test/~user/x"}}));

TEST(UrlPattern, MatchesParsedUrlRecords) {
  const auto pattern = UrlPattern::compile("https://www.velquor.ai/*");
  ASSERT_TRUE(pattern.has_value());
  const auto inside = parse("https://www.velquor.ai/settings");
  const auto outside = parse("https://www.velquor.ai.evil.test/settings");
  ASSERT_TRUE(inside && outside);
  EXPECT_TRUE(pattern->matches(*inside));
  EXPECT_FALSE(pattern->matches(*outside));
}

TEST(UrlPattern, CopiesMatchLikeTheOriginal) {
  auto pattern = UrlPattern::compile("https://www.velquor.ai/*");
  ASSERT_TRUE(pattern.has_value());
  const UrlPattern copy = *pattern;
  pattern = UrlPattern::compile("https://other.test/*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(copy.matches(std::string_view("https://www.velquor.ai/x")));
  EXPECT_FALSE(copy.matches(std::string_view("https://other.test/x")));
}

class UrlPatternCompileErrors : public ::testing::TestWithParam<const char*> {};

TEST_P(UrlPatternCompileErrors, AreRefused) {
  EXPECT_FALSE(UrlPattern::compile(GetParam()).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlPatternCompileErrors,
                         ::testing::Values("", "/relative/*", "example.test/foo", "*",
                                           "https://exa mple.test/*", "https://example.test:99999/*",
                                           "https://example.test:8o/*",
                                           "https://example.test/:id/:id",
                                           "https://example.test/{a",
                                           "https://example.test/(\\d+)",
                                           "ht tp://example.test/"));

}  // namespace
}  // namespace velquor::url
