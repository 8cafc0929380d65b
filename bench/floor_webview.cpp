// The floor the shell's start-up, memory and idle figures are compared with:
// the least a program can do to show the dashboard with this engine. One
// GtkWindow, one WebKitWebView of the default web context, the dashboard
// address, nothing else (no profile, no schemes, no page script, no tray).
// The web process runs in the engine's sandbox, as the shell's does where the
// sandbox can start; VELQUOR_FLOOR_SANDBOX=0 in the environment turns it off.
// VELQUOR_FLOOR_PROFILE=1 gives it the shell's kind of persistent profile
// (floor_profile.hpp).
// The address is built in from VELQUOR_SITE_ORIGIN; a first argument
// replaces it. With VELQUOR_START_TIMELINE set it marks its few steps on
// standard error in the shell's form ("velquor: start-timeline <us> <step>",
// on the monotonic clock), so the benchmark can set the two side by side.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "floor_profile.hpp"

namespace {

constexpr const char* kDashboard = VELQUOR_FLOOR_DASHBOARD;

bool marks_wanted() {
  const char* wanted = g_getenv("VELQUOR_START_TIMELINE");
  return wanted != nullptr && *wanted != '\0' && !g_str_equal(wanted, "0");
}

void mark(const char* step) {
  static const bool wanted = marks_wanted();
  if (wanted) g_printerr("velquor: start-timeline %" G_GINT64_FORMAT " %s\n", g_get_monotonic_time(), step);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) mark("dashboard committed");
  if (event == WEBKIT_LOAD_FINISHED) mark("dashboard loaded");
}

}  // namespace

int main(int argc, char** argv) {
  mark("entered");
  gtk_init(&argc, &argv);
  mark("display");
  const char* address = argc > 1 ? argv[1] : kDashboard;
  WebKitWebContext* context = velquor::bench::floor_context();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The shell's main window opens maximised at this restore size; the floor
  // does the same so both paint the same area.
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  gtk_widget_show_all(window);
  mark("view main");

  gtk_main();
  return 0;
}
