#pragma once

#include <optional>
#include <string>

namespace velquor::ports {

// The desktop's well-known directories of the user.
enum class KnownDirectory {
  Home, Desktop, Documents, Downloads, Pictures, Music, Videos, Public, Templates,
  Cache, Config, Data, AppCache, AppConfig, AppData, AppLog, Temp,
};

// Threads: any.
class KnownDirectories {
 public:
  virtual ~KnownDirectories() = default;
  // The absolute path, or nothing when the desktop defines none.
  virtual std::optional<std::string> path(KnownDirectory directory) const = 0;
};

}  // namespace velquor::ports
