#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/page_handles.hpp"

namespace velquor::desktop {

// Sends an event of the shell (a menu item chosen, a tray icon clicked, a
// notification's action) to the one page it belongs to, for that page's
// listeners. An event for a page that has gone is dropped.
// Threads: main thread.
using PageEventSink =
    std::function<void(PageId page, std::string_view event, const nlohmann::json& payload)>;

}  // namespace velquor::desktop
