#pragma once

#include "base/system_services.hpp"

namespace velquor::platform {

// The real services of Windows: the system clock at full precision
// (GetSystemTimePreciseAsFileTime), and the temporary-files directory that
// the system reports for the user and process, from GetTempPath2W where the
// system has it and GetTempPathW elsewhere. Both the directory and which
// function answers are determined on every call.
class Win32SystemServices final : public base::SystemServices {
 public:
  // Before 1970 this is the epoch itself, so a log line shows 0.
  std::chrono::system_clock::time_point now() const override;
  // The path as the system gives it, trailing separator included; nullopt
  // when the system reports an error.
  std::optional<std::filesystem::path> temp_dir() const override;
};

}  // namespace velquor::platform
