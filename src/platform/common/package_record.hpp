#pragma once

#include <string_view>

namespace velquor::platform {

// The Debian package the shell is installed by, and where dpkg keeps the
// list of the files it installed.
inline constexpr std::string_view kDebianPackage = "velquor-desktop";
inline constexpr std::string_view kDpkgFileList = "/var/lib/dpkg/info/velquor-desktop.list";

// What app.package_type answers: "deb" when `executable` (the running
// binary's path, links resolved) is one of the files in `dpkg_file_list`, the
// package's list as dpkg keeps it (one absolute path per line); "unpackaged"
// otherwise. Where the binary lives says nothing: a copy under /usr that
// no package installed is unpackaged.
std::string_view package_type_of(std::string_view executable, std::string_view dpkg_file_list);

}  // namespace velquor::platform
