#pragma once

#include <cstddef>
#include <functional>

namespace velquor::platform {

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it
// to end. False when no such thread can be made, in which case `job` did not
// run. An exception that leaves `job` ends the process (as on any thread).
bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job);

}  // namespace velquor::platform
