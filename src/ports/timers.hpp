#pragma once

#include <cstdint>
#include <functional>

namespace velquor::ports {

// One-shot timers on the main loop.
class Timers {
 public:
  virtual ~Timers() = default;
  using TimerId = std::uint64_t;
  // Runs `task` on the main thread once, `delay_ms` from now. Never 0.
  virtual TimerId start(std::uint64_t delay_ms, std::function<void()> task) = 0;
  // A timer that ran or was cancelled already is ignored.
  virtual void cancel(TimerId id) = 0;
};

}  // namespace velquor::ports
