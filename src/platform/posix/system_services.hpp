#pragma once

#include "base/system_services.hpp"

namespace velquor::platform {

// The real services of a POSIX system: the system clock, and $TMPDIR when it
// is set and non-empty, else /tmp.
class PosixSystemServices final : public base::SystemServices {
 public:
  std::chrono::system_clock::time_point now() const override;
  std::optional<std::filesystem::path> temp_dir() const override;
};

}  // namespace velquor::platform
