#pragma once

#include <string>

namespace velquor::ports {
class WindowHost;
}

namespace velquor::windows {

// Brings `main` forward: show, unminimize, focus, in that order. Nothing
// happens when there is no main window. Any thread.
void show_main(ports::WindowHost& windows);

// Evaluates a script in `main` without bringing it forward. Any thread.
void eval_in_main(ports::WindowHost& windows, std::string script);

}  // namespace velquor::windows
