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
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  base::guarded("opener", [&] {
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri_finish(result, error.out()))
      base::diagnose("cannot open " + *uri + ": " + error.message());
  });
}

// Runs on the main context, whose loop completes the launch.
gboolean launch(gpointer data) {
  auto* uri = static_cast<std::string*>(data);
  base::guarded("opener", [&] {
    g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, &on_launched,
                                            new std::string(*uri));
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

bool DesktopOpener::open(std::string_view address) {
  // Called on the main thread this launches at once; from another thread it
  // is queued to the main loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &launch, new std::string(address),
                             [](gpointer data) { delete static_cast<std::string*>(data); });
  return true;
}

}  // namespace velquor::platform::gtk
