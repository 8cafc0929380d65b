#include <cstdlib>

#include "platform/posix/system_services.hpp"

namespace velquor::platform {

std::chrono::system_clock::time_point PosixSystemServices::now() const {
  return std::chrono::system_clock::now();
}

// Read on every call rather than cached, unlike g_get_tmp_dir(), so that a
// changed TMPDIR takes effect for the next line.
std::optional<std::filesystem::path> PosixSystemServices::temp_dir() const {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return std::filesystem::path(dir);
  return std::filesystem::path("/tmp");
}

}  // namespace velquor::platform
