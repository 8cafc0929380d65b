#include "platform/gtk/desktop_opener.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/glib/glib_handles.hpp"
#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  const auto uri = CallbackData<std::string>::take(data);
  base::guarded("opener", [&] {
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri_finish(result, error.out()))
      base::diagnose("cannot open " + *uri + ": " + error.message());
  });
}

// Runs on the main context, whose loop completes the launch.
gboolean launch(gpointer data) {
  const std::string* uri = &CallbackData<std::string>::of(data);
  base::guarded("opener", [&] {
    g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, &on_launched,
                                            CallbackData<std::string>::make(*uri));
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

bool DesktopOpener::open(std::string_view address) {
  // Called on the main thread this launches at once; from another thread it
  // is queued to the main loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &launch, CallbackData<std::string>::make(address),
                             &CallbackData<std::string>::destroy);
  return true;
}

}  // namespace velquor::platform::gtk
