/*
 * Sends operations for the main window to the window host; only bringing it forward checks first
 * that the window exists, a script is passed on regardless.
 */
#include "windows/main_window.hpp"

#include "ports/window_host.hpp"
#include "windows/labels.hpp"

namespace velquor::windows {

void show_main(ports::WindowHost& windows) {
  if (!windows.exists(kMain)) return;
  windows.apply(kMain, ports::Show{});
  windows.apply(kMain, ports::Unminimize{});
  windows.apply(kMain, ports::Focus{});
}

void eval_in_main(ports::WindowHost& windows, std::string script) {
  windows.apply(kMain, ports::EvalScript{std::move(script)});
}

}  // namespace velquor::windows
