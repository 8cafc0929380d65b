#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

namespace velquor::windows {

// Caps how often a window reloads its page after the page's web process died.
//
// A page that brings its process down on every load would otherwise be
// reloaded in a tight loop, each round costing a new process. The budget
// allows `reloads` reloads within any span of `period`; a refused attempt is
// not counted, so the window can reload again as soon as the oldest counted
// reload is `period` old.
//
// The clock is injected so that tests can drive time. Not thread-safe: each
// window owns its budget and uses it on one thread.
class ReloadBudget {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::size_t kDefaultReloads = 3;
  static constexpr std::chrono::seconds kDefaultPeriod{60};

  explicit ReloadBudget(Clock clock, std::size_t reloads = kDefaultReloads,
                        std::chrono::steady_clock::duration period = kDefaultPeriod);

  // Counts one reload and returns true if the budget allows it now.
  bool try_take();

 private:
  Clock clock_;
  std::size_t reloads_;
  std::chrono::steady_clock::duration period_;
  // When each reload still inside the period was taken, oldest first.
  std::deque<std::chrono::steady_clock::time_point> taken_;
};

}  // namespace velquor::windows
