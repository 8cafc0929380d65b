#include "platform/gtk/main_thread.hpp"

#include <utility>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {

MainThreadQueue::~MainThreadQueue() {
  std::lock_guard lock(mutex_);
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  pending_.clear();
}

void MainThreadQueue::post(Task task) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(task));
  if (source_ != nullptr) return;
  source_ = g_idle_source_new();
  // Same priority as input and window-system events, so queued window
  // operations are not starved by redraws.
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, &MainThreadQueue::on_idle, this, nullptr);
  g_source_attach(source_, g_main_context_default());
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
    g_source_unref(source_);
    source_ = nullptr;
  }
  for (Task& task : batch) base::guarded("main-thread task", [&] { task(); });
}

}  // namespace velquor::platform::gtk
