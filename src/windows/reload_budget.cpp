#include "windows/reload_budget.hpp"

#include <utility>

namespace velquor::windows {

ReloadBudget::ReloadBudget(Clock clock, std::size_t reloads,
                           std::chrono::steady_clock::duration period)
    : clock_(std::move(clock)), reloads_(reloads), period_(period) {}

bool ReloadBudget::try_take() {
  const auto now = clock_();
  // A reload taken a whole period ago no longer counts.
  while (!taken_.empty() && now - taken_.front() >= period_) taken_.pop_front();
  if (taken_.size() >= reloads_) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace velquor::windows
