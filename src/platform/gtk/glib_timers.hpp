#pragma once

#include <glib.h>

#include <map>
#include <memory>

#include "platform/glib/glib_handles.hpp"
#include "ports/page_notifier.hpp"
#include "ports/timers.hpp"

namespace velquor::platform::gtk {

// One-shot timers as GLib timeout sources on the default main context.
// Timers still waiting when this object goes are removed with it.
// Threads: main thread only.
class GLibTimers final : public ports::Timers {
 public:
  GLibTimers() = default;
  ~GLibTimers() override = default;
  GLibTimers(const GLibTimers&) = delete;
  GLibTimers& operator=(const GLibTimers&) = delete;

  TimerId start(std::uint64_t delay_ms, std::function<void()> task) override;
  void cancel(TimerId id) override;

 private:
  struct Pending;
  TimerId last_ = 0;
  std::map<TimerId, SourceId> sources_;
};

}  // namespace velquor::platform::gtk
