// The floor the shell's start-up, memory and idle figures are compared with:
// the least a program can do to show the dashboard with this engine. One
// GtkWindow, one WebKitWebView of the default web context, the dashboard
// address, nothing else (no profile, no schemes, no page script, no tray).
// The web process runs in the engine's sandbox, as the shell's does where the
// sandbox can start; VELQUOR_FLOOR_SANDBOX=0 in the environment turns it off.
// The address is built in from VELQUOR_SITE_ORIGIN; a first argument
// replaces it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kDashboard = VELQUOR_FLOOR_DASHBOARD;

// Must be decided before the first web process starts.
void choose_sandbox() {
  const char* wanted = g_getenv("VELQUOR_FLOOR_SANDBOX");
  const bool on = wanted == nullptr || !g_str_equal(wanted, "0");
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), on ? TRUE : FALSE);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* address = argc > 1 ? argv[1] : kDashboard;
  choose_sandbox();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The shell's main window opens maximised at this restore size; the floor
  // does the same so both paint the same area.
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
