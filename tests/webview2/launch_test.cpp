// The real program started under Wine, where no WebView2 runtime exists:
// beside the real loader DLL, and with no loader at all. Each start ends
// with status 101 and the one fatal line naming what is missing, and
// leaves no process behind.

#include <gtest/gtest.h>

#include "win32_test_support.hpp"

#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The folder of this test program, where the copies of velquor.exe are.
std::wstring test_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

TEST(ProgramResourcesTest, TheProgramCarriesTheDrawnIconAtEverySizeOfTheIconFile) {
  // Loaded as an image of resources only: nothing of it runs.
  HMODULE program = LoadLibraryExW((test_folder() + L"no-loader\\velquor.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();

  // The icon group the file manager shows is the first, number 1, and holds
  // every size the generator writes into icon.ico (a width of 0 is 256).
  HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(program, group)));
  ASSERT_NE(bytes, nullptr);
  const unsigned count = bytes[4] | (bytes[5] << 8);
  ASSERT_EQ(count, 5u);
  ASSERT_GE(SizeofResource(program, group), 6u + 14u * count);
  std::vector<int> widths;
  for (unsigned i = 0; i < count; ++i) widths.push_back(bytes[6 + 14 * i] == 0 ? 256 : bytes[6 + 14 * i]);
  EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 64, 256}));

  // And the system makes icons of it at the sizes it asks for.
  for (int pixels : {16, 32, 256}) {
    SCOPED_TRACE(pixels);
    HICON icon = static_cast<HICON>(
        LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, pixels);
    EXPECT_EQ(colour.bmHeight, pixels);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(program);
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
