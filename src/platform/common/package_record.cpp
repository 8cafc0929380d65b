/*
 * Walks dpkg's file list line by line, as views without copying, until one line equals the
 * executable's path exactly.
 */
#include "platform/common/package_record.hpp"

namespace velquor::platform {

std::string_view package_type_of(std::string_view executable, std::string_view dpkg_file_list) {
  // Without this check an empty path would equal a blank line in the list and be reported as
  // "deb".
  if (executable.empty() || executable.front() != '/') return "unpackaged";
  while (!dpkg_file_list.empty()) {
    const std::size_t end = dpkg_file_list.find('\n');
    std::string_view line = dpkg_file_list.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == executable) return "deb";
    if (end == std::string_view::npos) break;
    dpkg_file_list.remove_prefix(end + 1);
  }
  return "unpackaged";
}

}  // namespace velquor::platform
