// The floor a pop-out's opening is compared with: the least a program can do
// with this engine to open a chart in a pooled window. The dashboard in one
// window; three more windows made at start, hidden, each with a web view
// related to the dashboard's (one web process) on about:blank. A page message
// (window.webkit.messageHandlers.floor.postMessage, answered with null, as
// the shell answers its bridge's) {op: "open_chart", url} shows the first window that is free (or the one
// already showing url), presents it and sends its page to url with
// location.replace; {op: "close_charts"} hides the windows and frees them.
// Nothing else: no profile, no access checks, no tray, no log. The web
// process runs in the engine's sandbox, as the shell's does where the sandbox
// can start; VELQUOR_FLOOR_SANDBOX=0 in the environment turns it off, and
// VELQUOR_FLOOR_PROFILE=1 gives it the shell's kind of persistent profile
// (floor_profile.hpp).
// The dashboard address is built in from VELQUOR_SITE_ORIGIN; a first
// argument replaces it. With VELQUOR_FLOOR_BLANK=scheme in the environment
// the pooled windows start on a blank page of a scheme of the program's own
// (floor-app://localhost/blank.html) rather than on about:blank.
// Built as velquor_popout_floor_scripts (VELQUOR_FLOOR_SHELL_SCRIPTS), every
// pooled window's view has a content manager of its own with the shell's two
// document-start scripts, the page API in the page's world and the bridge's
// listener in its isolated world, whose handler answers at once: what the
// shell adds to each document of a pop-out, without the rest of the shell.
// The dashboard's view stays as it is, so that its page orders the pop-outs
// from this program's own handler.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <string>

#include "floor_profile.hpp"

#ifdef VELQUOR_FLOOR_SHELL_SCRIPTS
#include "platform/gtk/bridge_messages.hpp"
#include "platform/gtk/page_api_script.hpp"
#endif

namespace {

constexpr const char* kDashboard = VELQUOR_FLOOR_DASHBOARD;

struct PoolWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string showing;  // empty while free
};

std::array<PoolWindow, 3> pool;

std::string string_member(JSCValue* object, const char* name) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(member)) {
    char* chars = jsc_value_to_string(member);
    text = chars;
    g_free(chars);
  }
  g_object_unref(member);
  return text;
}

void open_chart(const std::string& url) {
  PoolWindow* target = nullptr;
  for (auto& slot : pool)
    if (slot.showing == url) target = &slot;
  if (target == nullptr)
    for (auto& slot : pool)
      if (slot.showing.empty()) {
        target = &slot;
        break;
      }
  if (target == nullptr) return;
  if (target->showing != url) {
    target->showing = url;
    const std::string script = "location.replace(" + std::string("'") + url + "')";
    webkit_web_view_evaluate_javascript(target->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  gtk_widget_show(target->window);
  gtk_window_present(GTK_WINDOW(target->window));
}

void act_on(JSCValue* message) {
  if (!jsc_value_is_object(message)) return;
  const std::string op = string_member(message, "op");
  if (op == "open_chart") {
    // The benchmark's own addresses only: letters, digits and URL punctuation.
    const std::string url = string_member(message, "url");
    if (url.find_first_of("'\\\n") == std::string::npos) open_chart(url);
  } else if (op == "close_charts") {
    for (auto& slot : pool) {
      gtk_widget_hide(slot.window);
      slot.showing.clear();
    }
  }
}

void on_blank_request(WebKitURISchemeRequest* request, gpointer) {
  static const char kBlank[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title></title></head></html>";
  GInputStream* body = g_memory_input_stream_new_from_data(kBlank, sizeof kBlank - 1, nullptr);
  webkit_uri_scheme_request_finish(request, body, sizeof kBlank - 1, "text/html");
  g_object_unref(body);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  act_on(message);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

#ifdef VELQUOR_FLOOR_SHELL_SCRIPTS
gboolean on_bridge_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                        gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// The shell's two scripts and the listener's handler, added to `content`.
void add_shell_scripts(WebKitUserContentManager* content) {
  namespace gtk = velquor::platform::gtk;
  static const std::string page = gtk::page_api_script();
  static const std::string listener = gtk::bridge_listener_script();
  WebKitUserScript* api = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, api);
  webkit_user_script_unref(api);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(
      listener.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      gtk::kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, gtk::kBridgeHandler,
                                                                         gtk::kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + gtk::kBridgeHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_bridge_call), nullptr);
}
#endif

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* address = argc > 1 ? argv[1] : kDashboard;
  WebKitWebContext* context = velquor::bench::floor_context();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto* main_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
  webkit_web_view_load_uri(main_view, address);
  gtk_widget_show_all(window);

  const char* blank_kind = g_getenv("VELQUOR_FLOOR_BLANK");
  const bool own_scheme = blank_kind != nullptr && g_str_equal(blank_kind, "scheme");
  if (own_scheme)
    webkit_web_context_register_uri_scheme(context, "floor-app", on_blank_request,
                                           nullptr, nullptr);
  const char* blank = own_scheme ? "floor-app://localhost/blank.html" : "about:blank";

  // The shell's pop-outs open at this size.
  for (auto& slot : pool) {
    slot.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(slot.window), 960, 640);
    g_signal_connect(slot.window, "delete-event", G_CALLBACK(on_delete), nullptr);
#ifdef VELQUOR_FLOOR_SHELL_SCRIPTS
    WebKitUserContentManager* own = webkit_user_content_manager_new();
    add_shell_scripts(own);
    slot.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main_view, "user-content-manager", own, nullptr));
    g_object_unref(own);  // the view keeps it
#else
    slot.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(main_view));
#endif
    gtk_container_add(GTK_CONTAINER(slot.window), GTK_WIDGET(slot.view));
    gtk_widget_show(GTK_WIDGET(slot.view));
    webkit_web_view_load_uri(slot.view, blank);
  }

  gtk_main();
  return 0;
}
