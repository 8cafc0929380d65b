// The floor the page bridge's round trip is compared with: the least this
// engine does for a call from a page to the program and back. One window,
// one web view of the default web context on the address given as the first
// argument (the benchmark's timing page), and one script-message handler
// with reply, "floor", registered in the page's own world. Every message is
// answered at once with the same small array of strings, whatever it holds:
// no decoding, no access check, no dispatch. The page calls it as
// window.webkit.messageHandlers.floor.postMessage(...) and awaits the answer.
// The web process runs in the engine's sandbox, as the shell's does where
// the sandbox can start; VELQUOR_FLOOR_SANDBOX=0 turns it off.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "floor_profile.hpp"

namespace {

constexpr const char* kDefaultAddress = VELQUOR_FLOOR_TIMING_PAGE;

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  // About what the shell answers for its chart list with three charts open.
  static const char* const kAnswer[] = {"AAPL", "MSFT", "NVDA", nullptr};
  JSCValue* answer = jsc_value_new_array_from_strv(jsc_value_get_context(message), kAnswer);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* address = argc > 1 ? argv[1] : kDefaultAddress;
  WebKitWebContext* context = velquor::bench::floor_context();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The size of the shell's chart pop-out, where the shell's calls are timed.
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, address);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
