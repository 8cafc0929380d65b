// The debug log on Windows: the system services and the file's sharing
// rules, run against the real system (or Wine). Compiled only for Windows;
// the portable debug log tests, simultaneous writers included, run here too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/debug_log.hpp"
#include "fake/fake_platform.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/system_services.hpp"

namespace velquor::base {
namespace {

using namespace std::chrono;
using platform::win32::UniqueHandle;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Guards the waits on the child process against a hang; never reached when
// the child works.
constexpr DWORD kChildTimeoutMs = 60'000;
// Names the environment variable through which a parent test asks the
// child to hold a file: "<share mode> <ready event> <release event> <path>".
constexpr wchar_t kHoldRequest[] = L"VELQUOR_TEST_HOLD_LOG";

std::optional<std::wstring> get_env(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Sets an environment variable for the life of the object, then restores
// what was there before.
class EnvOverride {
 public:
  EnvOverride(const wchar_t* name, const std::wstring& value) : name_(name), saved_(get_env(name)) {
    ::SetEnvironmentVariableW(name_, value.c_str());
  }
  ~EnvOverride() { ::SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

// What the system itself answers, through the function the services are
// meant to use: GetTempPath2W where it exists (not on Wine 8), else
// GetTempPathW.
std::wstring system_temp_path() {
  using Function = DWORD(WINAPI*)(DWORD, LPWSTR);
  Function function = &::GetTempPathW;
  if (const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W"))
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  std::wstring buffer(32768, L'\0');
  buffer.resize(function(static_cast<DWORD>(buffer.size()), buffer.data()));
  return buffer;
}

TEST(Win32SystemServices, TemporaryDirectoryIsTheSystemsAnswerOnEveryCall) {
  const platform::Win32SystemServices services;
  const fake::ScratchDir one, two;
  for (const auto* dir : {&one, &two}) {
    // TMP comes first for GetTempPathW; TEMP is set too so that the answer
    // cannot come from an unchanged variable.
    const EnvOverride tmp(L"TMP", dir->path().wstring());
    const EnvOverride temp(L"TEMP", dir->path().wstring());
    const auto reported = services.temp_dir();
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->wstring(), system_temp_path());
    // The system adds a trailing separator to the variable's value.
    EXPECT_EQ(reported->wstring(), (dir->path() / L"").wstring());
  }
}

TEST(Win32SystemServices, RealLogLandsInTheTemporaryDirectoryUnderAWideName) {
  const fake::ScratchDir scratch;
  // Cyrillic and a sharp s: the directory name only survives as UTF-16.
  const auto dir = scratch.path() / L"\u0436\u0443\u0440\u043d\u0430\u043b-\u00df";
  std::filesystem::create_directory(dir);
  const EnvOverride tmp(L"TMP", dir.wstring());
  const EnvOverride temp(L"TEMP", dir.wstring());

  const platform::Win32SystemServices services;
  DebugLog(services).write("hello");

  const auto lines = fake::read_lines(dir / kDebugLogFileName);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] hello"));
  const long long written = std::stoll(lines[0].substr(1));
  const long long now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(written, now);
  EXPECT_GT(written, now - 3600);
}

class DebugLogWin32Test : public ::testing::Test {
 protected:
  DebugLogWin32Test() { system.dir = scratch.path(); }
  std::filesystem::path file() const { return scratch.path() / kDebugLogFileName; }
  std::vector<std::string> messages() const { return fake::log_messages(scratch.path()); }

  fake::ScratchDir scratch;
  fake::FakeSystem system;
  DebugLog log{system};
};

// A viewer that opened the log sharing deletion, and a deletion while it is
// open. What the line written meanwhile does depends on the system: where
// deletion frees the name at once (POSIX semantics, Windows 10 and later on
// NTFS) it starts a new file; where the file is only marked for deletion
// until the viewer closes it, Windows refuses the open (the line is dropped)
// and Wine 8 opens the doomed file (the line goes with it). Either way the
// log carries on, and once the viewer is gone the next line creates a file
// that holds only lines written after the deletion.
TEST_F(DebugLogWin32Test, FileDeletedWhileAnotherHandleIsOpenIsRecreated) {
  log.write("before");
  UniqueHandle viewer(::CreateFileW(file().c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(::DeleteFileW(file().c_str())) << ::GetLastError();

  log.write("while pending");
  viewer.reset();
  log.write("after delete");

  const auto lines = messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "after delete");
  const bool name_freed_at_once = lines.size() == 2;
  if (name_freed_at_once) EXPECT_EQ(lines.front(), "while pending");
  else EXPECT_EQ(lines.size(), 1u);
}

// Runs only as the child that HeldByAnotherProcess starts: opens the file
// for writing with the share mode it is given, signals the parent, and
// holds the file until released.
TEST(LogFileHolder, DISABLED_HoldsTheFileForAParentTest) {
  const auto request = get_env(kHoldRequest);
  if (!request) GTEST_SKIP() << "started by hand";
  unsigned long share = 0;
  unsigned long long ready = 0, release = 0;
  int path_start = 0;
  ASSERT_EQ(std::swscanf(request->c_str(), L"%lu %llu %llu %n", &share, &ready, &release, &path_start), 3);
  const std::wstring path = request->substr(static_cast<std::size_t>(path_start));

  const UniqueHandle held(::CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held) << ::GetLastError();
  ASSERT_TRUE(::SetEvent(reinterpret_cast<HANDLE>(ready)));
  ASSERT_EQ(::WaitForSingleObject(reinterpret_cast<HANDLE>(release), kChildTimeoutMs), WAIT_OBJECT_0);
}

UniqueHandle inheritable_event() {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return UniqueHandle(::CreateEventW(&attributes, TRUE, FALSE, nullptr));
}

// Another process has the log open for writing: one that shares writing
// leaves the log working; one that does not makes every line meanwhile
// vanish without a trace, and the log works again once it lets go.
TEST_F(DebugLogWin32Test, HeldByAnotherProcess) {
  const struct {
    DWORD share;
    std::vector<std::string> kept;
  } cases[] = {{kShareAll, {"while held", "after release"}},
               // Appending needs write sharing only, not deletion sharing.
               {FILE_SHARE_READ | FILE_SHARE_WRITE, {"while held", "after release"}},
               {FILE_SHARE_READ, {"after release"}},
               {0, {"after release"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "share mode " << c.share);
    std::filesystem::remove(file());
    const UniqueHandle ready = inheritable_event();
    const UniqueHandle release = inheritable_event();
    ASSERT_TRUE(ready && release);

    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring command_line = L"\"" + self +
                                L"\" --gtest_also_run_disabled_tests --gtest_brief=1"
                                L" --gtest_filter=LogFileHolder.DISABLED_HoldsTheFileForAParentTest";
    const EnvOverride request(
        kHoldRequest, std::to_wstring(c.share) + L" " +
                          std::to_wstring(reinterpret_cast<std::uintptr_t>(ready.get())) + L" " +
                          std::to_wstring(reinterpret_cast<std::uintptr_t>(release.get())) + L" " +
                          file().wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &info))
        << ::GetLastError();
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);

    // The child either signals that it holds the file or ends early.
    const HANDLE started[] = {ready.get(), process.get()};
    ASSERT_EQ(::WaitForMultipleObjects(2, started, FALSE, kChildTimeoutMs), WAIT_OBJECT_0)
        << "the child did not take hold of the file";

    log.write("while held");
    ::SetEvent(release.get());
    ASSERT_EQ(::WaitForSingleObject(process.get(), kChildTimeoutMs), WAIT_OBJECT_0);
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.get(), &exit_code);
    EXPECT_EQ(exit_code, 0u);

    log.write("after release");
    EXPECT_EQ(messages(), c.kept);
  }
}

}  // namespace
}  // namespace velquor::base
