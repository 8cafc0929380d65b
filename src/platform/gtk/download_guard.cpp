#include "platform/gtk/download_guard.hpp"

#include <gtk/gtk.h>

#include <string>

#include "bridge/wire.hpp"
#include "base/exception_barrier.hpp"
#include "platform/gtk/shell_window.hpp"

namespace velquor::platform::gtk {
namespace {

// The document that started a download, as an address, or empty when the
// engine does not say.
std::string initiator_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  if (request == nullptr) return {};
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view address = uri != nullptr ? uri : "";
  // "blob:https://host/uuid": the blob belongs to the origin inside.
  if (address.starts_with("blob:")) {
    const std::string_view inner = address.substr(5);
    const auto scheme_end = inner.find("://");
    if (scheme_end == std::string_view::npos) return {};
    const auto path = inner.find('/', scheme_end + 3);
    return std::string(inner.substr(0, path)) + "/";
  }
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referer != nullptr ? referer : "";
}

// Only the last part of a suggested name, so a server cannot steer the
// chooser into another folder.
std::string safe_name(const char* suggested) {
  GCharPtr base(g_path_get_basename(suggested != nullptr && *suggested != '\0' ? suggested : "download"));
  std::string name = base ? base.get() : "download";
  if (name == "." || name == ".." || name == "/") name = "download";
  return name;
}

struct ChooserRequest {
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  const auto request = CallbackData<ChooserRequest>::take(data);
  base::guarded("download chooser", [&] {
    GCharPtr path;
    if (response == GTK_RESPONSE_ACCEPT) path.reset(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (!path) {
      webkit_download_cancel(request->download.get());
      return;
    }
    GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
    if (!uri) {
      webkit_download_cancel(request->download.get());
      return;
    }
    // The chooser already asked before replacing a file.
    webkit_download_set_allow_overwrite(request->download.get(), TRUE);
    webkit_download_set_destination(request->download.get(), uri.get());
  });
}

}  // namespace

DownloadGuard::DownloadGuard(WebKitWebContext* context, app::Shell& shell, WindowOf window_of)
    : shell_(shell), window_of_(std::move(window_of)) {
  started_ = SignalConnection(context, "download-started", G_CALLBACK(&DownloadGuard::on_started), this);
}

void DownloadGuard::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  // The handler stays with the download object, which the engine owns; the
  // guard lives as long as the web context.
  g_signal_connect(download, "decide-destination", G_CALLBACK(&DownloadGuard::on_decide_destination), self);
}

bool DownloadGuard::may_offer(WebKitDownload* download) const {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const ShellWindow* window = view != nullptr ? window_of_(view) : nullptr;
  if (window == nullptr) return false;
  const std::string initiator = initiator_of(download);
  if (initiator.empty()) return false;
  const bridge::Caller caller{window->label(), window->label(), initiator};
  const auto gesture = window->had_recent_user_input() ? bridge::Gesture::User : bridge::Gesture::None;
  return shell_.may_offer_download(caller, gesture);
}

gboolean DownloadGuard::on_decide_destination(WebKitDownload* download, const char* suggested, gpointer self) {
  base::guarded("download", [&] {
    auto* guard = static_cast<DownloadGuard*>(self);
    if (!guard->may_offer(download)) {
      webkit_download_cancel(download);
      return;
    }
    WebKitWebView* view = webkit_download_get_web_view(download);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    auto request = std::make_unique<ChooserRequest>();
    request->download = GObjectPtr<WebKitDownload>::retain(download);
    request->chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Save File", GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Save", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(request->chooser.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, safe_name(suggested).c_str());
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(request->chooser.get());
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), request.get());
    gtk_native_dialog_show(dialog);
    request.release();  // owned by the response handler from here
  });
  // Handled here in every case: the engine must not pick a place itself.
  return TRUE;
}

}  // namespace velquor::platform::gtk
