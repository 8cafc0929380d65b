#pragma once

#include <string>

namespace velquor::platform::gtk {

// The script injected at document start into the top frame of every page the
// shell's windows show, in the page's own script world: the page API
// (bridge/page_api_script.hpp) over this engine's transport, then the
// external-opener link handler for links meant for a new window, and a
// window.open that asks the same opener. Each call is an event on the page's
// own window that the bridge's listener (bridge_messages.hpp) takes up; its
// answer comes back as another event, and so do events the shell pushes.
std::string page_api_script();

}  // namespace velquor::platform::gtk
