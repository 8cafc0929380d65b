// Window-label globs.

#include <gtest/gtest.h>

#include "url/url_pattern.hpp"

namespace velquor::url {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool expected;
};

class GlobTable : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTable, Matches) {
  const GlobCase& c = GetParam();
  // The text is printed in quotes so that an empty string or a trailing space shows up in a
  // failure.
  EXPECT_EQ(glob_match(c.pattern, c.text), c.expected) << c.pattern << " vs \"" << c.text << '"';
}

// The pattern has to cover the whole text, and case counts. A star may stand for nothing, so
// "aux-*" accepts "aux-". In "aXbYbZc" the second star of "a*b*c" can take "YbZ", passing over a
// "b", while "aXbYc-" fails because a character is left after the final "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobTable,
    ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                      GlobCase{"main", "mainx", false}, GlobCase{"main", "main ", false},
                      GlobCase{"main", "", false}, GlobCase{"aux-*", "aux-1", true},
                      GlobCase{"aux-*", "aux-", true}, GlobCase{"aux-*", "aux-xyz", true},
                      GlobCase{"aux-*", "Aux-1", false}, GlobCase{"aux-*", "xaux-1", false},
                      GlobCase{"*", "", true}, GlobCase{"*-panel", "left-panel", true},
                      GlobCase{"*-panel", "left-panelx", false}, GlobCase{"a*b*c", "aXbYbZc", true},
                      GlobCase{"a*b*c", "aXbYc-", false}, GlobCase{"", "", true},
                      GlobCase{"", "x", false}));

}  // namespace
}  // namespace velquor::url
