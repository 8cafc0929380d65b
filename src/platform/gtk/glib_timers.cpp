/*
 * Runs one-shot tasks from GLib's default main context. start() files each source in sources_
 * under a fresh id, and the entry leaves when the timer fires or cancel() erases it.
 */
#include "platform/gtk/glib_timers.hpp"

#include <limits>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {

struct GLibTimers::Pending {
  GLibTimers* owner;
  TimerId id;
  std::function<void()> task;
};

GLibTimers::TimerId GLibTimers::start(std::uint64_t delay_ms, std::function<void()> task) {
  const TimerId id = ++last_;
  // Clamped because a plain cast would wrap: 4294967296 ms would become 0 and fire at once.
  const auto interval = static_cast<guint>(std::min<std::uint64_t>(delay_ms, std::numeric_limits<guint>::max()));
  sources_[id] = SourceId(g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      +[](gpointer data) -> gboolean {
        auto* pending = &CallbackData<Pending>::of(data);
        // The source ends itself by returning G_SOURCE_REMOVE.
        if (auto it = pending->owner->sources_.find(pending->id); it != pending->owner->sources_.end()) {
          it->second.fired();
          // Erased before the task runs, so a task that cancels its own id finds no entry and the
          // return value alone ends the source.
          pending->owner->sources_.erase(it);
        }
        auto task = std::move(pending->task);
        base::guarded("timer", [&] { task(); });
        return G_SOURCE_REMOVE;
      },
      CallbackData<Pending>::make(this, id, std::move(task)), &CallbackData<Pending>::destroy));
  return id;
}

void GLibTimers::cancel(TimerId id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  sources_.erase(it);  // removes the source
}

}  // namespace velquor::platform::gtk
