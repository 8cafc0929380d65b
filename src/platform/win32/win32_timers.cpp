/*
 * Runs each task once after a delay, using system timers whose WM_TIMER messages reach fire()
 * through a message-only window. The map of tasks decides what still runs: cancel() and fire()
 * both take the task out, and a message whose id is no longer there does nothing.
 */
#include "platform/win32/win32_timers.hpp"

#include <algorithm>
#include <utility>

#include "base/exception_barrier.hpp"

namespace velquor::platform::win32 {

std::expected<std::unique_ptr<Win32Timers>, DWORD> Win32Timers::create() {
  std::unique_ptr<Win32Timers> timers(new Win32Timers());
  auto window = MessageWindow::create(
      L"velquor.timers", MessageWindow::Kind::MessageOnly,
      [self = timers.get()](UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TIMER) return std::nullopt;
        self->fire(static_cast<TimerId>(wparam));
        return 0;
      });
  if (!window) return std::unexpected(window.error());
  timers->window_ = std::move(*window);
  return timers;
}

Win32Timers::~Win32Timers() {
  for (const auto& [id, task] : tasks_) ::KillTimer(window_->handle(), static_cast<UINT_PTR>(id));
}

Win32Timers::TimerId Win32Timers::start(std::uint64_t delay_ms, std::function<void()> task) {
  const TimerId id = ++last_;
  // A delay of 0 becomes USER_TIMER_MINIMUM, which is 10 ms.
  const auto delay = static_cast<UINT>(std::clamp<std::uint64_t>(delay_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  if (::SetTimer(window_->handle(), static_cast<UINT_PTR>(id), delay, nullptr) == 0) {
    // A timer the system would not make runs as soon as the loop can, so
    // nothing that waits on it waits for ever.
    ::PostMessageW(window_->handle(), WM_TIMER, static_cast<WPARAM>(id), 0);
  }
  // Storing the task after the timer is set loses nothing, since its message is handled only when
  // this thread gets back to its loop.
  tasks_.emplace(id, std::move(task));
  return id;
}

void Win32Timers::cancel(TimerId id) {
  if (tasks_.erase(id) != 0) ::KillTimer(window_->handle(), static_cast<UINT_PTR>(id));
}

// A system timer repeats until it is killed, so that comes first. The task leaves the map before
// it runs, so it may start timers or cancel its own id without touching a live entry.
void Win32Timers::fire(TimerId id) {
  ::KillTimer(window_->handle(), static_cast<UINT_PTR>(id));
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return;
  auto task = std::move(it->second);
  tasks_.erase(it);
  base::guarded("timer", [&] { task(); });
}

}  // namespace velquor::platform::win32
