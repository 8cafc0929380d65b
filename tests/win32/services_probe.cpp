// A stand-in for the Windows program's start, for the tests: it starts the
// desktop services exactly as the program would, but has no web view. It
// exits with 0 as a later launch, with 101 and the fatal message when the
// start fails, and otherwise writes "ready" to the file named by
// VELQUOR_PROBE_OUT and serves its message loop until it is ended.
// VELQUOR_PROBE_APP_ID sets the application identifier, so that the tests'
// instances never meet a real shell's.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/desktop_services.hpp"

namespace {

using namespace velquor::platform::win32;

std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

int main() {
  StartOptions options;
  options.app_id = env("VELQUOR_PROBE_APP_ID", "ai.velquor.desktop.probe");
  options.launch = Handover{process_arguments(), working_directory()};
  options.answer_timeout = std::chrono::milliseconds(std::stoi(env("VELQUOR_PROBE_ANSWER_MS", "5000")));
  options.on_second_launch = [](const Handover&) {};
  options.on_shortcut = [](const velquor::ports::Shortcut&, velquor::ports::KeyState) {};

  auto started = start_desktop_services(std::move(options));
  if (!started) return report_fatal_start(started.error());
  if (std::holds_alternative<LaterLaunch>(*started)) return 0;

  if (std::FILE* out = std::fopen(env("VELQUOR_PROBE_OUT", "probe-out.txt").c_str(), "w")) {
    std::fputs("ready\n", out);
    std::fclose(out);
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
