#pragma once

#include <optional>
#include <string>

#include "ports/known_directories.hpp"

namespace velquor::platform::win32 {

// The user's known folders as the shell asks the system for them
// (SHGetKnownFolderPath), in UTF-8. The desktop's cache is the local
// application data, its configuration and data the roaming one; the
// application's own are the identifier's folders below them. The debug log
// lives in the temporary folder (GetTempPathW), as on the other desktops.
// Nothing is created: a folder the system names may not exist yet.
//
// Threads: any.
class Win32KnownDirectories final : public ports::KnownDirectories {
 public:
  explicit Win32KnownDirectories(std::string app_id) : app_id_(std::move(app_id)) {}
  std::optional<std::string> path(ports::KnownDirectory directory) const override;

 private:
  std::string app_id_;
};

}  // namespace velquor::platform::win32
