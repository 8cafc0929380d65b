#pragma once

#include <string>

namespace velquor::platform {
class WindowHost;
}

namespace velquor::windows {

// Brings `main` forward: show, unminimize, focus, in that order. Nothing
// happens when there is no main window. Any thread.
void show_main(platform::WindowHost& windows);

// Evaluates a script in `main` without bringing it forward. Any thread.
void eval_in_main(platform::WindowHost& windows, std::string script);

}  // namespace velquor::windows
