#include "platform/gtk/x11_server_time.hpp"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <utility>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {
namespace {

// The property only ever has zero bytes appended to it; its name is ours so
// that GDK's own timestamp property is left alone.
constexpr char kProbeProperty[] = "_VELQUOR_SERVER_TIME";

}  // namespace

X11ServerTime::~X11ServerTime() { unwatch(); }

void X11ServerTime::watch(GdkWindow* window) {
  if (watched_.get() == window) return;
  unwatch();
  watched_ = GObjectPtr<GdkWindow>::retain(window);
  gdk_window_add_filter(window, &X11ServerTime::on_event, this);
  // Toplevels select property changes already; adding the mask keeps the
  // probe working for any window given.
  gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) |
                                                           GDK_PROPERTY_CHANGE_MASK));
  probe_atom_ = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), kProbeProperty);
}

void X11ServerTime::unwatch() {
  if (watched_.get() == nullptr) return;
  gdk_window_remove_filter(watched_.get(), &X11ServerTime::on_event, this);
  watched_.reset();
}

bool X11ServerTime::request(GtkWidget* toplevel, Answer answer) {
  gtk_widget_realize(toplevel);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  watch(window);
  pending_ = std::move(answer);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  static const unsigned char kNothing = 0;
  XChangeProperty(display, GDK_WINDOW_XID(window), probe_atom_, probe_atom_, 8, PropModeAppend,
                  &kNothing, 0);
  XFlush(display);
  return true;
}

GdkFilterReturn X11ServerTime::on_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* event = static_cast<XEvent*>(xevent);
  auto* probe = static_cast<X11ServerTime*>(self);
  if (event->type != PropertyNotify || event->xproperty.atom != probe->probe_atom_)
    return GDK_FILTER_CONTINUE;
  base::guarded("server time", [&] {
    Answer answer = std::exchange(probe->pending_, nullptr);
    if (answer) answer(static_cast<std::uint32_t>(event->xproperty.time));
  });
  return GDK_FILTER_REMOVE;
}

}  // namespace velquor::platform::gtk
