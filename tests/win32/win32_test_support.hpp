#pragma once

// Helpers of the Windows service tests: a shell on the in-memory window
// host, message pumping with a deadline, and starting the tests' helper
// programs with their status and standard error.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "fake/fake_platform.hpp"
#include "platform/win32/handles.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32::testing {

inline constexpr std::string_view kSite = "https://www.velquor.ai";

// The whole shell over the in-memory windows, with the notifier given.
struct ShellOnFakes {
  explicit ShellOnFakes(ports::Notifier& notifier) {
    system.dir = scratch.path();
    auto context = app::build_context(kSite);
    if (!context) throw std::runtime_error(context.error());
    shell = std::make_unique<app::Shell>(std::move(*context),
                                         app::Services{windows, notifier, exit, opener, system});
  }
  std::vector<std::string> log() const { return fake::log_messages(scratch.path()); }

  fake::ScratchDir scratch;
  fake::FakeWindowHost windows;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  std::unique_ptr<app::Shell> shell;
};

// Dispatches this thread's messages until `done` or the deadline; returns
// `done()`.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

// The folder of the test program, where the helper programs are built.
inline std::wstring program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

struct Finished {
  DWORD status = 0;
  std::string error_output;
  std::chrono::milliseconds took{};
};

// Starts a helper of the test folder with arguments (each quoted) in a
// working directory, pumping this thread's messages while it runs (it may
// be talking to a window of this thread), and collects its status and
// standard error.
inline Finished run_helper(const wchar_t* program, const std::vector<std::string>& args,
                           const std::wstring& cwd = {}) {
  const std::wstring path = program_folder() + program;
  std::wstring command = L"\"" + path + L"\"";
  for (const auto& arg : args) command += L" \"" + to_wide(arg) + L"\"";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_raw = nullptr, write_raw = nullptr;
  EXPECT_TRUE(::CreatePipe(&read_raw, &write_raw, &inherit, 1 << 16));
  UniqueHandle read_end(read_raw), write_end(write_raw);
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  PROCESS_INFORMATION process{};
  const auto started_at = std::chrono::steady_clock::now();
  if (!::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << to_utf8(path) << ": " << ::GetLastError();
    return {};
  }
  UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
  write_end.reset();

  Finished finished;
  pump_until([&] { return ::WaitForSingleObject(process_handle.get(), 0) == WAIT_OBJECT_0; },
             std::chrono::seconds(60));
  finished.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_at);
  if (::WaitForSingleObject(process_handle.get(), 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_handle.get(), 99);
    ADD_FAILURE() << to_utf8(program) << " did not end";
  }
  ::GetExitCodeProcess(process_handle.get(), &finished.status);
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read_end.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    finished.error_output.append(buffer, got);
  return finished;
}

}  // namespace velquor::platform::win32::testing
