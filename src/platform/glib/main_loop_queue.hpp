#pragma once

#include <functional>

namespace velquor::platform {

// Work for the thread that runs the default GLib main context: the one way
// the desktop services below the toolkit (platform/freedesktop) hand work to
// the main loop, implemented by the toolkit that runs it.
//
// Threads: post() may be called from any thread, the main thread included;
// it never runs the task itself and never waits for it. Tasks run on the
// main loop one after the other, in the order they were posted.
class MainLoopQueue {
 public:
  virtual ~MainLoopQueue() = default;
  using Task = std::function<void()>;
  virtual void post(Task task) = 0;
};

}  // namespace velquor::platform
