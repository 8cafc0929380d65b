/*
 * Checks how symbols are normalized and the exact JavaScript that PageScripts builds for the
 * pages. Most scripts try a function of the page and, if that throws, either do nothing or go to
 * an address on the site. Text inserted into them passes through the rules tested for quote_safe.
 * Whole scripts are compared where possible, so a change of a single character shows up here.
 */
#include <gtest/gtest.h>

#include "windows/normalize_sym.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::windows {
namespace {

TEST(NormalizeSym, KeepsSymbolCharactersAndUpperCases) {
  // ASCII letters, digits, dot, equals sign and hyphen stay; the rest is dropped, not replaced.
  // The last row loses its underscore, blanks and percent sign but keeps the 24, and the two bytes
  // of a non-ASCII letter both go.
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {" brk.b ", "BRK.B"}, {"es=f", "ES=F"},   {"^gspc", "GSPC"},
      {"$aapl", "AAPL"},    {"btc/usd", "BTCUSD"}, {"\xC3\x84pfel", "PFEL"},
      {"'", ""},            {"", ""},           {"a-b_c d\t\n%24", "A-BCD24"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_sym(c.input), c.expected) << c.input;
}

TEST(PageScripts, CatalogueIsExact) {
  const PageScripts s("https://www.velquor.ai");
  EXPECT_EQ(PageScripts::replace_location("https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1"),
            "location.replace('https://www.velquor.ai/quote/AAPL?desktop=1&chartonly=1')");
  EXPECT_EQ(s.go_scanner(), "try{go('scanner')}catch(e){location.href='https://www.velquor.ai/scanner'}");
  EXPECT_EQ(s.go_news(), "try{go('news')}catch(e){location.href='https://www.velquor.ai/news'}");
  // There is no address to fall back to here, so a page without wsOpenIdx simply does nothing.
  EXPECT_EQ(PageScripts::open_workspace(3), "try{wsOpenIdx(3)}catch(e){}");
  EXPECT_EQ(s.open_sym("BRK.B"),
            "try{openSym('BRK.B')}catch(e){location.href='https://www.velquor.ai/quote/BRK.B'}");
  // The apostrophe is removed from both the call and the fallback address, since both stand in
  // single quotes.
  EXPECT_EQ(s.mx_nav("/news/o'neil"),
            "try{mxNav('/news/oneil')}catch(e){location.href='https://www.velquor.ai/news/oneil?desktop=1'}");
}

// An alert's link is appended to the site's origin only when it cannot
// change the origin; otherwise a page without mxNav goes to the dashboard.
TEST(PageScripts, MxNavFallbackNeverLeavesTheSite) {
  const PageScripts s("https://www.velquor.ai");
  const std::string dashboard = "https://www.velquor.ai/dashboard?desktop=1";
  // Glued to the origin, "@evil.example/" would turn the site's name into user info,
  // ".evil.example/x" would lengthen the host and ":8080/x" would add a port. A path therefore has
  // to begin with a single slash; a double one further in, as in /a//b, does no harm.
  const struct {
    std::string_view path;
    std::string fallback;
  } cases[] = {
      {"/scanner", "https://www.velquor.ai/scanner?desktop=1"},
      {"/", "https://www.velquor.ai/?desktop=1"},
      {"/a//b", "https://www.velquor.ai/a//b?desktop=1"},
      {"@evil.example/", dashboard},
      {".evil.example/x", dashboard},
      {":8080/x", dashboard},
      {"//evil.example/x", dashboard},
      {"/\\evil.example/x", dashboard},
      {"scanner", dashboard},
      {"", dashboard},
  };
  for (const auto& c : cases) {
    const std::string script = s.mx_nav(c.path);
    EXPECT_NE(script.find("catch(e){location.href='" + c.fallback + "'}"), std::string::npos)
        << c.path << " -> " << script;
    // The mxNav call is written even for a path that is rejected as a fallback; just the address
    // in the catch part changes.
    EXPECT_TRUE(script.starts_with("try{mxNav('")) << script;
  }
}

TEST(PageScripts, FixedScriptsHaveTheirExactBytes) {
  EXPECT_EQ(PageScripts::pool_full_notice(),
            "try{showToast('All 3 pop-out windows are in use \xE2\x80\x94 close one first.')}catch(e){}");
  // Counted in bytes, not characters: the dash in the notice takes three.
  EXPECT_EQ(PageScripts::pool_full_notice().size(), 81u);
  EXPECT_EQ(PageScripts::focus_symbol_field(),
            "try{var i=document.getElementById('sym');i.removeAttribute('readonly');i.focus();"
            "i.select();window.scrollTo(0,0);}catch(e){}");
  EXPECT_EQ(PageScripts::focus_symbol_field().size(), 124u);
}

// A value inside a single-quoted script string must never end the string or
// reach the page as a different text.
TEST(PageScripts, InsertedTextCannotLeaveItsString) {
  // Quotes are dropped, while backslashes and line breaks are escaped. U+2028 and U+2029 are
  // escaped as well, because older JavaScript engines treat them as line ends inside a string; the
  // ordinary dash passes unchanged.
  const struct {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"/a'b", "/ab"},
      {"/trailing\\", "/trailing\\\\"},
      {"/x\\b", "/x\\\\b"},
      {"/line\nbreak\r", "/line\\nbreak\\r"},
      {"/sep\xE2\x80\xA8x\xE2\x80\xA9", "/sep\\u2028x\\u2029"},
      {"/\xE2\x80\x94 dash", "/\xE2\x80\x94 dash"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_safe(c.input), c.expected) << c.input;

  const PageScripts s("https://www.velquor.ai");
  // A lone backslash at the end would escape the closing quote, so it is doubled in both strings.
  EXPECT_EQ(s.mx_nav("/x\\"),
            "try{mxNav('/x\\\\')}catch(e){location.href='https://www.velquor.ai/x\\\\?desktop=1'}");
}

}  // namespace
}  // namespace velquor::windows
