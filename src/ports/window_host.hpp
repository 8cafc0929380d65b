#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace velquor::ports {

// One operation on a window, built as data so that the core can be tested by
// recording the operations and the platform can queue them to its loop.
struct Show {};
struct Hide {};
struct Unminimize {};
// Brings the window to the front with keyboard focus (the active window).
// It does not show a hidden window (the core sends Show first), and a Hide
// that follows cancels a focus the platform has not carried out yet.
struct Focus {};
struct SetTitle {
  std::string title;
};
// Queues a script to run in the window's current page; nothing comes back.
struct EvalScript {
  std::string script;
};

using WindowOp = std::variant<Show, Hide, Unminimize, Focus, SetTitle, EvalScript>;

// The shell's windows, looked up by label. The shell never holds a window:
// every operation names its window by label and the host resolves it.
//
// Threads: every member may be called from any thread. Operations are queued
// to the platform's event loop in the order they were applied and the caller
// never waits for them. A failure of an operation is the host's to swallow;
// the core ignores failures of window operations by design.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // True when a window with exactly this label (byte for byte) exists.
  virtual bool exists(std::string_view label) const = 0;

  // Applies one operation to the window with this label. Returns false when
  // there is no such window, in which case nothing was queued.
  virtual bool apply(std::string_view label, WindowOp op) = 0;
};

}  // namespace velquor::ports
