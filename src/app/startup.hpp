#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/desktop_platform.hpp"

namespace velquor::app {

// The exit status of a start that failed.
inline constexpr int kFatalStatus = 101;
// Every fatal start names itself with this prefix on standard error.
inline constexpr std::string_view kFatalPrefix = "error while running Velquor Desktop: ";
// The stack of the thread that builds the application context.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The whole life of the process on `platform`, in the fixed order:
//   1. the application context (configuration, access rules, local pages),
//      built on a thread of its own with an 8 MiB stack;
//   2. notifications, then the external opener (which needs no start);
//   3. the single instance: a later launch hands its arguments over and ends
//      here with the hand-over's status;
//   4. the shell, and the first launch's own link;
//   5. the global shortcuts, before any window;
//   6. the display, then the web profile;
//   7. the event loop; once it is ready, the windows, the start-up hook, and
//      the tray.
// Every failure before the loop runs ends the process with status 101 and
// one line on standard error, and nothing of a later step is made. A tray
// that cannot be made ends the running loop the same way.
//
// Returns the exit status: 0 after Quit and for a later launch that handed
// over, 101 after a fatal start. Main thread.
int run_application(DesktopPlatform& platform, std::string_view site_origin,
                    std::span<const std::string> launch_args);

}  // namespace velquor::app
