/*
 * Starts the program on Windows: turns the process's command line into UTF-8 strings, creates the
 * WebView2 platform and hands both to run_application(), whose result becomes the exit code.
 */
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/webview2/webview2_platform.hpp"
#include "platform/win32/wide_text.hpp"

// The program's arguments as the start sequence reads them: UTF-8, the
// program's own name first.
static std::vector<std::string> launch_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(velquor::platform::win32::to_utf8(wide[i]));
  // CommandLineToArgvW returns the array and its strings as one block, so a single LocalFree,
  // after the copies, releases everything.
  LocalFree(wide);
  return arguments;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::vector<std::string> arguments = launch_arguments();
  velquor::platform::webview2::WebView2Platform platform;
  return velquor::app::run_application(platform, velquor::base::built_in_site_origin(), arguments);
}
