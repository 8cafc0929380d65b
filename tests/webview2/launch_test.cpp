// The real program started under Wine, where no WebView2 runtime exists:
// beside the real loader DLL, and with no loader at all. Each start ends
// with status 101 and the one fatal line naming what is missing, and
// leaves no process behind.

#include <gtest/gtest.h>

#include "win32_test_support.hpp"

#include <tlhelp32.h>

namespace velquor::platform::win32::testing {
namespace {

// The processes of this Wine session whose image is velquor.exe.
int running_programs() {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int found = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, L"velquor.exe") == 0) ++found;
  }
  return found;
}

TEST(ProgramStartTest, WithoutTheRuntimeOrTheLoaderTheStartFailsNamingWhatIsMissing) {
  struct Case {
    const wchar_t* program;
    std::string line;
  };
  const Case cases[] = {
      {L"no-runtime\\velquor.exe",
       "error while running Velquor Desktop: web profile: the WebView2 runtime is not installed\r\n"},
      {L"no-loader\\velquor.exe",
       "error while running Velquor Desktop: web profile: WebView2Loader.dll cannot be loaded from "
       "the program's folder\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.program));
    const Finished finished = run_helper(c.program, {});
    EXPECT_EQ(finished.status, 101u);
    // The one line, alone (the C runtime ends it with CR LF); Wine's own
    // chatter is off (WINEDEBUG=-all).
    EXPECT_EQ(finished.error_output, c.line);
    EXPECT_EQ(running_programs(), 0);
  }
}

TEST(ProgramStartTest, AnEnvironmentThatCannotBeMadeEndsTheRunningLoopTheSameWay) {
  // The program beside the loader double, whose environment fails in its
  // completion, after the loop and the windows have started.
  ::SetEnvironmentVariableW(L"VELQUOR_DOUBLE_ENVIRONMENT_RESULT", L"80004005");
  const Finished finished = run_helper(L"double\\velquor.exe", {});
  ::SetEnvironmentVariableW(L"VELQUOR_DOUBLE_ENVIRONMENT_RESULT", nullptr);
  EXPECT_EQ(finished.status, 101u);
  EXPECT_EQ(finished.error_output,
            "error while running Velquor Desktop: web profile: the WebView2 environment cannot be "
            "created (0x80004005)\r\n");
  EXPECT_EQ(running_programs(), 0);
}

}  // namespace
}  // namespace velquor::platform::win32::testing
