#pragma once

#include <string>
#include <string_view>

namespace velquor::platform::gtk {

// The script injected at document start into the top frame of every page the
// shell's windows show. It defines window.velquorDesktop (invoke, emit,
// currentLink), whose calls are POST fetches to the bridge endpoint, and the
// external-opener link handler, which asks the same endpoint to open
// http(s), mailto and tel links meant for a new window.
std::string page_api_script(std::string_view bridge_endpoint);

// The same page API for the alternative message transport (CMake option
// VELQUOR_BRIDGE_MESSAGES, off by default; see bridge_messages.hpp): calls
// are posted to the page's own window and answered with an event.
std::string page_api_script_for_messages();

}  // namespace velquor::platform::gtk
