#include "platform/gtk/glib_timers.hpp"

#include <limits>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {

struct GLibTimers::Pending {
  GLibTimers* owner;
  TimerId id;
  std::function<void()> task;
};

GLibTimers::~GLibTimers() {
  for (const auto& [id, source] : sources_) g_source_remove(source);
}

GLibTimers::TimerId GLibTimers::start(std::uint64_t delay_ms, std::function<void()> task) {
  const TimerId id = ++last_;
  const auto interval = static_cast<guint>(std::min<std::uint64_t>(delay_ms, std::numeric_limits<guint>::max()));
  sources_[id] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->owner->sources_.erase(pending->id);
        auto task = std::move(pending->task);
        base::guarded("timer", [&] { task(); });
        return G_SOURCE_REMOVE;
      },
      new Pending{this, id, std::move(task)}, +[](gpointer data) { delete static_cast<Pending*>(data); });
  return id;
}

void GLibTimers::cancel(TimerId id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  g_source_remove(it->second);
  sources_.erase(it);
}

}  // namespace velquor::platform::gtk
