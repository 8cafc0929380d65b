#include "base/debug_log.hpp"

#include "base/log_file.hpp"
#include "base/system_services.hpp"

namespace velquor::base {

std::string DebugLog::format_line(std::chrono::system_clock::time_point when,
                                  std::string_view message) {
  using namespace std::chrono;
  const auto since_epoch = when.time_since_epoch();
  const long long seconds =
      since_epoch.count() < 0 ? 0 : duration_cast<std::chrono::seconds>(since_epoch).count();
  std::string line;
  line.reserve(message.size() + 24);
  line += '[';
  line += std::to_string(seconds);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void DebugLog::write(std::string_view message) const noexcept {
  try {
    const auto dir = system_.temp_dir();
    if (!dir) return;
    // The clock is read once the file is open, so the line carries the time
    // it was written.
    detail::append_line(*dir / kDebugLogFileName,
                        [&] { return format_line(system_.now(), message); });
  } catch (...) {
    // Out of memory while building the path: the message is lost.
  }
}

}  // namespace velquor::base
