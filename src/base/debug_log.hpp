#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/system_services.hpp"

namespace velquor::base {

inline constexpr std::string_view kDebugLogFileName = "velquor-debug.log";

// The plain-text debug log: "[<seconds since 1970>] <message>\n" appended to
// velquor-debug.log in the temporary-files directory.
//
// Every call looks the directory up again, opens the file for appending,
// writes the whole line with one write and closes it, so nothing outlives a
// call and a deleted file is simply recreated. Failures are swallowed: the
// log never reports anything to its caller.
//
// Threads: any thread, concurrently. The log takes no lock; a single
// append-mode write per line keeps simultaneous lines from interleaving.
class DebugLog {
 public:
  explicit DebugLog(const SystemServices& system) : system_(system) {}

  void write(std::string_view message) const noexcept;

  // The line for a message at a time; before 1970 the time is 0.
  static std::string format_line(std::chrono::system_clock::time_point when,
                                 std::string_view message);

 private:
  const SystemServices& system_;
};

// The fixed texts the shell writes.
namespace log_text {
inline constexpr std::string_view kBootBanner = "=== Velquor shell booted (v0.3.3, pooled windows) ===";
inline constexpr std::string_view kNoFreeSlots = "aux_open: no free slots";
inline constexpr std::string_view kToastFallback = "mx_toast: winrt failed, plugin fallback";
}  // namespace log_text

}  // namespace velquor::base
