#include "windows/main_window.hpp"

#include "platform/window_host.hpp"
#include "windows/labels.hpp"

namespace velquor::windows {

void show_main(platform::WindowHost& windows) {
  if (!windows.exists(kMain)) return;
  windows.apply(kMain, platform::Show{});
  windows.apply(kMain, platform::Unminimize{});
  windows.apply(kMain, platform::Focus{});
}

void eval_in_main(platform::WindowHost& windows, std::string script) {
  windows.apply(kMain, platform::EvalScript{std::move(script)});
}

}  // namespace velquor::windows
