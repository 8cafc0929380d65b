#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

// Asks the X server for its current time without waiting for the answer.
//
// A window manager with focus-stealing prevention activates a window only for
// a request that carries a recent timestamp. The usual way to learn the
// server's time, a zero-length append to a property of one's own window, is
// a round trip; done synchronously it stalls the main loop (and the engine's
// navigation decisions behind it) for as long as a busy X server takes. Here
// the append is sent and the PropertyNotify it causes, stamped with the
// server's time, is picked up by a filter on the window when the main loop
// reads it.
//
// One request is pending at a time: a new request replaces the callback of
// one still pending, and `cancel` drops it, so a window hidden in the
// meantime is not brought back by a stale answer. Any toplevel of the
// process may be used; its GdkWindow must be an X11 one (`request` returns
// false and does nothing otherwise).
//
// Threads: main thread only. The toplevel must outlive this object's last
// `request`; the filter is removed when this object goes.
class X11ServerTime {
 public:
  using Answer = std::function<void(std::uint32_t server_time)>;

  X11ServerTime() = default;
  ~X11ServerTime();
  X11ServerTime(const X11ServerTime&) = delete;
  X11ServerTime& operator=(const X11ServerTime&) = delete;

  // Realizes `toplevel` if needed and sends the probe. `answer` runs once,
  // from the main loop, unless cancelled or replaced first.
  bool request(GtkWidget* toplevel, Answer answer);
  void cancel() { pending_ = nullptr; }
  bool pending() const { return static_cast<bool>(pending_); }

 private:
  static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void watch(GdkWindow* window);
  void unwatch();

  GObjectPtr<GdkWindow> watched_;
  unsigned long probe_atom_ = 0;
  Answer pending_;
};

}  // namespace velquor::platform::gtk
