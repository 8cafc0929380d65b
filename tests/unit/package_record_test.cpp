// Whether the running binary is the one the Debian package installed: dpkg's
// record decides, not the directory the binary sits in.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/common/package_record.hpp"

namespace velquor::platform {
namespace {

TEST(PackageRecord, OnlyAFileDpkgListsForThePackageIsPackaged) {
  const std::string list = "/.\n/usr\n/usr/bin\n/usr/bin/velquor\n/usr/share/applications/ai.velquor.desktop.desktop\n";
  const std::tuple<std::string, std::string, std::string_view> cases[] = {
      {"/usr/bin/velquor", list, "deb"},
      // Under /usr, but no package put it there.
      {"/usr/local/bin/velquor", list, "unpackaged"},
      {"/usr/bin/velquor-old", list, "unpackaged"},
      {"/home/u/build/velquor", list, "unpackaged"},
      // The package is not installed (no list) or the list has no newline at its end.
      {"/usr/bin/velquor", "", "unpackaged"},
      {"/usr/bin/velquor", "/usr/bin/velquor", "deb"},
      {"/usr/bin/velquor", "/usr/bin/velquor\r\n", "deb"},
      {"", list, "unpackaged"},
      {"usr/bin/velquor", "usr/bin/velquor\n", "unpackaged"},
  };
  for (const auto& [exe, text, expected] : cases) EXPECT_EQ(package_type_of(exe, text), expected) << exe;
}

}  // namespace
}  // namespace velquor::platform
