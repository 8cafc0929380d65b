#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

#include "platform/glib/glib_handles.hpp"
#include "platform/glib/main_loop_queue.hpp"

namespace velquor::platform::gtk {

// The one way work reaches the GTK main loop from other threads.
//
// Threads: post() may be called from any thread, the main thread included;
// it never runs the task itself and never waits for it. Tasks run on the
// thread that runs the default GLib main context, one after the other, in
// the order they were posted. A task that throws is reported and skipped.
// The queue must be created and destroyed on the main thread; tasks still
// queued at destruction are dropped.
class MainThreadQueue final : public MainLoopQueue {
 public:
  MainThreadQueue() = default;
  ~MainThreadQueue() override;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  void post(Task task) override;

 private:
  static gboolean on_idle(gpointer self);
  void run_pending();

  std::mutex mutex_;
  std::deque<Task> pending_;
  // The idle source that will drain the queue, or null when none is attached.
  // A new source is attached only when the queue goes from empty to
  // non-empty, so tasks can never overtake each other.
  AttachedSource source_;
};

}  // namespace velquor::platform::gtk
