/*
 * Checks path handling that works on text alone, through tables of inputs and expected results.
 * join and resolve give normalized paths, while the functions that take a path apart leave its
 * spelling as it is.
 */
#include <gtest/gtest.h>

#include "bridge/path_text.hpp"

namespace velquor::bridge::path_text {
namespace {

TEST(PathText, Normalize) {
  // A ".." removes the name before it. With none left it is dropped at the root but kept in a
  // relative path: in a/../.. the first cancels a and the second remains. An empty result is
  // written as a dot.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/a//b/./c/", "/a/b/c"},
      {"/a/b/../../..", "/"},
      {"/../etc/passwd", "/etc/passwd"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/./b/../c", "a/c"},
      {"a/b/..", "a"},
      {"./", "."},
      {"a/..b/c..", "a/..b/c.."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in), out) << in;
}

TEST(PathText, JoinAndResolve) {
  EXPECT_EQ(join(std::vector<std::string>{"/a", "b", "../c"}), "/a/c");
  // Empty parts are skipped, so a leading one does not make the path absolute.
  EXPECT_EQ(join(std::vector<std::string>{"", "a", "", "b"}), "a/b");
  EXPECT_EQ(join(std::vector<std::string>{}), ".");
  // A later part that is absolute does not restart a join: it is one more part.
  EXPECT_EQ(join(std::vector<std::string>{"a", "/b"}), "a/b");

  // Unlike in join, an absolute part starts afresh: /a gives way to /b, and c is then added.
  // Relative parts start from the base.
  const std::pair<std::vector<std::string>, std::string_view> resolved[] = {
      {{"docs", "x.txt"}, "/home/u/docs/x.txt"},
      {{"/etc", "x"}, "/etc/x"},
      {{"/a", "/b", "c"}, "/b/c"},
      {{"../../../.."}, "/"},
      {{}, "/home/u"},
      {{"", "."}, "/home/u"},
  };
  for (const auto& [parts, out] : resolved) EXPECT_EQ(resolve(parts, "/home/u"), out);
}

TEST(PathText, PartsOfAPath) {
  struct Case {
    std::string_view path, base, dir, ext;
  };
  // The extension starts at the last dot, unless that dot begins the name, as in .bashrc. Trailing
  // slashes are ignored, but a doubled leading slash survives in the directory.
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b", ".txt"},
      {"/a/b/", "b", "/a", ""},
      {"/a", "a", "/", ""},
      {"/", "", "/", ""},
      {"c", "c", ".", ""},
      {"", "", ".", ""},
      {".bashrc", ".bashrc", ".", ""},
      {"a/archive.tar.gz", "archive.tar.gz", "a", ".gz"},
      {"a/..", "..", "a", ""},
      {"a/b.", "b.", "a", "."},
      {"//a//b//", "b", "//a", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basename(c.path), c.base) << c.path;
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(basename("/a/.txt", ".txt"), ".txt");  // never empty because of ext
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/y"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace velquor::bridge::path_text
