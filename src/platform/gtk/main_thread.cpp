#include "platform/gtk/main_thread.hpp"

#include <utility>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {

MainThreadQueue::~MainThreadQueue() {
  std::lock_guard lock(mutex_);
  source_.reset();
  pending_.clear();
}

void MainThreadQueue::post(Task task) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(task));
  if (source_) return;
  source_.reset(g_idle_source_new());
  // Same priority as input and window-system events, so queued window
  // operations are not starved by redraws.
  g_source_set_priority(source_.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source_.get(), &MainThreadQueue::on_idle, this, nullptr);
  g_source_attach(source_.get(), g_main_context_default());
}

gboolean MainThreadQueue::on_idle(gpointer self) {
  static_cast<MainThreadQueue*>(self)->run_pending();
  return G_SOURCE_REMOVE;
}

void MainThreadQueue::run_pending() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    // The source is being dispatched and removes itself; a task posted from
    // now on attaches a fresh source, which runs after this batch.
    source_.reset();
  }
  for (Task& task : batch) base::guarded("main-thread task", [&] { task(); });
}

}  // namespace velquor::platform::gtk
