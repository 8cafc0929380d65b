#include "base/start_timeline.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"

namespace velquor::base {
namespace {

bool timeline_wanted() noexcept {
  const char* value = std::getenv("VELQUOR_START_TIMELINE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

void start_step(std::string_view step) noexcept {
  // Read once: the environment does not change under a running start.
  static const bool wanted = timeline_wanted();
  if (!wanted) return;
  // Out of memory while composing the mark: the mark is lost, and said so.
  guarded("start timeline", [&] {
    const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_boot).count();
    std::string message("start-timeline ");
    message += std::to_string(micros);
    message += ' ';
    message += step;
    diagnose(message);
  });
}

}  // namespace velquor::base
