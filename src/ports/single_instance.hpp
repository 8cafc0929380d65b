#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velquor::ports {

// Hands a later launch's argument list and working directory to the running
// shell, on the main thread, once per later launch.
using SecondLaunchHandler =
    std::function<void(std::span<const std::string> argv, std::string_view cwd)>;

// This process is the one running shell of the user's session for as long as
// this object lives; later launches are handed to it.
//
// Made while the application starts, before the global shortcuts and before
// any display connection. A later launch never gets one: the platform hands
// its arguments to the running shell instead, and the start ends there with
// the status the hand-over reports (0 when the running shell took them).
//
// Threads: made and destroyed on the main thread; the second-launch handler
// runs there.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

// What starting the single instance led to in a later launch.
struct HandedOver {
  int status = 0;  // the exit status of this launch
};

}  // namespace velquor::ports
