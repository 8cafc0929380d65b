// Our own URL parser cases beyond the web-platform-tests data: the API
// getters, base handling, and properties that must hold for any input.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "url/url.hpp"

namespace velquor::url {
namespace {

struct ParseCase {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;  // nullptr: failure expected
};

class UrlParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTable, GivesHrefOrFailure) {
  const ParseCase& c = GetParam();
  // The cast selects the overload that takes an already parsed base, here with none given.
  const auto url = c.base != nullptr ? parse(c.input, std::string_view(c.base))
                                     : parse(c.input, static_cast<const Url*>(nullptr));
  if (c.href == nullptr) {
    // The message is evaluated only when the check fails, that is when url holds a value, so the
    // dereference is valid.
    EXPECT_FALSE(url.has_value()) << c.input << " parsed to " << url->href();
  } else {
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

// In "0x7f.1" the last number fills the remaining three bytes, giving 127.0.0.1. 4294967296 is
// 2^32, one more than an IPv4 address can hold, and 65536 is one above the highest port. The zeros
// before 80 are ignored, and as 80 is the default for http the port vanishes. Invalid UTF-8 in a
// path turns into U+FFFD, one for each bad byte here, but in a host it fails the parse. A relative
// "x" cannot be resolved against "mailto:someone", whose path is opaque.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParseTable,
    ::testing::Values(
        ParseCase{"HTTPS://WWW.Velquor.AI:443/a/./b/../c", nullptr, "https://www.velquor.ai/a/c"},
        ParseCase{"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        ParseCase{"http://4294967296/", nullptr, nullptr},
        ParseCase{"http://999999999999999999999999/", nullptr, nullptr},
        ParseCase{"http://[0:0::1]:8080/", nullptr, "http://[::1]:8080/"},
        ParseCase{"http://[::1/", nullptr, nullptr},
        ParseCase{"http://example.test:65536/", nullptr, nullptr},
        ParseCase{"http://example.test:0000000000000000080/", nullptr, "http://example.test/"},
        ParseCase{"velquor-app://localhost/index.html", nullptr, "velquor-app://localhost/index.html"},
        ParseCase{"file:///C|/dir/../x", nullptr, "file:///C:/x"},
        ParseCase{"/x?y#z", "https://www.velquor.ai/a/b", "https://www.velquor.ai/x?y#z"},
        ParseCase{"x", "not a base", nullptr},
        ParseCase{"x", "mailto:someone", nullptr},
        ParseCase{"http://a/\xFF\xFE", nullptr, "http://a/%EF%BF%BD%EF%BF%BD"},
        ParseCase{"http://\xE2\x98\x95\x80/", nullptr, nullptr},
        ParseCase{"http://B\xC3\xBC" "cher.example/", nullptr, "http://xn--bcher-kva.example/"}));

TEST(UrlGetters, ReportComponentsAndOrigin) {
  // Port 8443 is not the https default, so it stays in the origin, while the user name and
  // password never appear there. The getters keep the delimiters ":", "?" and "#".
  const auto url = parse("https://user:pw@www.velquor.ai:8443/a/b?q=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->hostname(), "www.velquor.ai");
  EXPECT_EQ(url->host_and_port(), "www.velquor.ai:8443");
  EXPECT_EQ(url->port_text(), "8443");
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->search(), "?q=1");
  EXPECT_EQ(url->hash(), "#top");
  EXPECT_EQ(url->origin(), "https://www.velquor.ai:8443");
  EXPECT_TRUE(url->has_credentials());
  EXPECT_TRUE(url->is_special());
}

// All of these give the same text, so two equal origin strings of "null" do not mean that two URLs
// share an origin.
TEST(UrlGetters, OpaqueOriginsSerialiseAsNull) {
  for (const char* input : {"velquor-app://localhost/", "file:///tmp/x", "data:text/plain,hi"}) {
    const auto url = parse(input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->origin(), "null") << input;
  }
}

// Serialising and re-parsing must give the same URL: code that stores hrefs
// relies on it. The inputs come from a fixed generator over characters that
// steer the parser into its unusual states, so the test is deterministic.
TEST(UrlProperties, HrefReparsesToItselfForGeneratedInputs) {
  // The literal is split before "0x" because a hex escape takes in every hex digit after it, and
  // "\xFF0" would be a different, too large escape.
  static constexpr char kAlphabet[] = "ab1:/\\?#@[].%2eE|~ \t\x01\x7F\xC3\xA9\xFF" "0x.fileHTTPs";
  std::uint32_t state = 12345;
  auto next = [&state]() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The
    // low bits of such a generator repeat quickly, which is why the result is taken from bit 16
    // upwards.
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  const char* prefixes[] = {"", "http://", "file:", "x:", "https://h/", "sc://", "file://"};
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string input = prefixes[next() % std::size(prefixes)];
    const int length = static_cast<int>(next() % 16);
    // The length is 0 to 15 characters, and the "- 1" keeps the literal's closing NUL out of the
    // choice.
    for (int k = 0; k < length; ++k) input.push_back(kAlphabet[next() % (sizeof(kAlphabet) - 1)]);
    const auto url = parse(input);
    if (!url) continue;
    ++parsed;
    const std::string href = url->href();
    const auto again = parse(href);
    ASSERT_TRUE(again.has_value()) << "input " << input << " href " << href;
    ASSERT_EQ(again->href(), href) << "input " << input;
  }
  // Rejected inputs are skipped above, so without this floor a parser that refused everything
  // would pass.
  EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace velquor::url
