#pragma once

// Owning handles for WebKit's boxed (non-GObject) types.

#include <webkit2/webkit2.h>

#include <memory>

namespace velquor::platform::gtk {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

}  // namespace velquor::platform::gtk
