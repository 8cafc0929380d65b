#include "platform/gtk/desktop_opener.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

bool DesktopOpener::open(std::string_view address) {
  const std::string uri(address);
  ErrorSlot error;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) return true;
  std::fprintf(stderr, "velquor: cannot open %s: %s\n", uri.c_str(), error.message().c_str());
  return false;
}

}  // namespace velquor::platform::gtk
