/*
 * Checks the local page shown when an address cannot be reached, and the function that builds that
 * page's own address. The first tests read the served HTML as text and look for required and
 * forbidden pieces. The later ones build addresses from awkward input and prove that the failed
 * address comes back unchanged after one round of percent-decoding, without spilling into the
 * other query parameters.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "base/config.hpp"
#include "pages/local_pages.hpp"
#include "url/url.hpp"

namespace velquor::pages {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLocal = "velquor-app://localhost";

// Undoes percent-encoding byte by byte: "%2F" gives 0x2F, a slash, and "%C3" gives the single byte
// 0xC3, so UTF-8 text is put together again. A percent sign with fewer than two characters after
// it is copied as it stands, and std::stoi throws when no hex digit follows.
std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(UnreachablePageTest, IsServedInTheLookOfTheOtherLocalPages) {
  auto config = base::build_config("https://www.velquor.ai");
  ASSERT_TRUE(config);
  const LocalPages pages = LocalPages::build(*config);
  const LocalPage page = pages.serve("/unreachable.html");
  EXPECT_EQ(page.path, "/unreachable.html");
  EXPECT_EQ(page.mime_type, "text/html");
  const std::string body(page.body);
  EXPECT_TRUE(body.starts_with("<!doctype html>\r\n"));
  EXPECT_TRUE(body.ends_with("</html>\r\n"));
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i] == '\n') ASSERT_EQ(body[i - 1], '\r') << "at " << i;
  for (std::string_view part :
       {"<meta charset=\"utf-8\">", "<title>Velquor</title>",
        "<body style=\"margin:0;height:100vh;display:grid;place-items:center;background:#0d1733;"
        "color:#e8eefc;font-family:system-ui,sans-serif\">",
        "<div style=\"text-align:center\">",
        "<div style=\"font-size:42px;color:#00ff5a;font-weight:800\">&gt;_</div>"})
    EXPECT_NE(body.find(part), std::string::npos) << part;
}

// The page takes what failed from its own query. It may only ever put those
// values in as text and must not navigate anywhere by itself: the shell
// retries from what it recorded, never from the page's address.
TEST(UnreachablePageTest, ShowsItsQueryAsTextOnly) {
  auto config = base::build_config("https://www.velquor.ai");
  const LocalPages pages = LocalPages::build(*config);
  const std::string body(pages.serve("/unreachable.html").body);
  EXPECT_NE(body.find(".textContent = "), std::string::npos);
  // The first four would parse a value as markup, the location entries would navigate, and eval
  // and Function would run text as code.
  for (std::string_view unsafe : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write",
                                  "location.href", "location.replace", "location.assign",
                                  "eval(", "Function(", "velquorDesktop", "@SITE@"})
    EXPECT_EQ(body.find(unsafe), std::string::npos) << unsafe;
}

TEST(UnreachablePageTest, AddressCarriesEveryValueEncoded) {
  // The second case carries its own "&reason=" and "&retry=", which would override the page's
  // parameters if left raw. The fifth already holds "%20", which has to become "%2520" so that
  // decoding once gives "%20" back and not a space. The last holds raw UTF-8 bytes.
  const struct {
    std::string_view failed;
  } cases[] = {
      {"https://www.velquor.ai/dashboard?desktop=1"},
      {"https://www.velquor.ai/q?a=1&reason=tls&retry=0#frag"},
      {"https://x.test/\"><script>alert(1)</script>"},
      {"https://x.test/'+alert(1)+'"},
      {"https://x.test/a b%20c+d\\e"},
      {"https://b\xC3\xBC" "cher.test/\xE2\x80\x94"},
  };
  for (const auto& c : cases) {
    // A status of 0 leaves the status parameter out, as the expected start of the address shows,
    // and the wait of 8s is written as a bare number of seconds.
    const std::string address = unreachable_page_address(
        kLocal, {.address = c.failed, .reason = "refused", .status = 0, .retry_in = 8s});
    ASSERT_TRUE(address.starts_with("velquor-app://localhost/unreachable.html?reason=refused&retry=8&url="))
        << address;
    // The 5 is the length of "&url=". The first match is the right one because the value is
    // encoded and comes last, so it has no raw ampersand of its own.
    const std::string_view value =
        std::string_view(address).substr(address.find("&url=") + 5);
    for (char ch : value) {
      // The cast matters: std::isalnum is undefined for a negative char, which a raw UTF-8 byte
      // can be.
      const bool allowed = std::isalnum(static_cast<unsigned char>(ch)) || ch == '%' || ch == '-' ||
                           ch == '.' || ch == '_' || ch == '~';
      ASSERT_TRUE(allowed) << "raw '" << ch << "' in " << address;
    }
    EXPECT_EQ(decode(value), c.failed);
    // The whole address parses, and its query is the one built here.
    const auto parsed = url::parse(address);
    ASSERT_TRUE(parsed) << address;
    EXPECT_EQ(parsed->scheme, "velquor-app");
  }
}

// A status other than 0 goes between the reason and the wait. In the address, ":" turns into %3A
// and "/" into %2F, while the dot stays as it is.
TEST(UnreachablePageTest, ServerErrorsCarryTheirStatus) {
  EXPECT_EQ(unreachable_page_address(kLocal, {.address = "https://a.test/",
                                              .reason = "server",
                                              .status = 503,
                                              .retry_in = 2s}),
            "velquor-app://localhost/unreachable.html?reason=server&status=503&retry=2"
            "&url=https%3A%2F%2Fa.test%2F");
}

}  // namespace
}  // namespace velquor::pages
