#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace velquor::base {

// The clock and the temporary-files directory, behind an interface so that
// tests can set the time (1969 included) and point the log elsewhere.
//
// Threads: any thread; implementations keep no mutable state.
class SystemServices {
 public:
  virtual ~SystemServices() = default;

  virtual std::chrono::system_clock::time_point now() const = 0;

  // Looked up on every call: the directory may change while the shell runs.
  // nullopt when the system reports none.
  virtual std::optional<std::filesystem::path> temp_dir() const = 0;
};

}  // namespace velquor::base
