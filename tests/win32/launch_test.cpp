// The start of a process as the Windows program makes it, through the
// probe (tests/win32/services_probe.cpp): later launches handing over to a
// running instance, which here is this test process, and the fatal starts.

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/desktop_services.hpp"
#include "windows/page_scripts.hpp"
#include "win32_test_support.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace testing;

constexpr char kTestAppId[] = "ai.velquor.desktop.test-launch";

// Runs the probe as a later launch (or a first one) of `app_id`.
Finished run_probe(const std::string& app_id, const std::vector<std::string>& args,
                   const std::wstring& cwd = {}, int answer_ms = 5000) {
  ::SetEnvironmentVariableW(L"VELQUOR_PROBE_APP_ID", to_wide(app_id).c_str());
  ::SetEnvironmentVariableW(L"VELQUOR_PROBE_ANSWER_MS", std::to_wstring(answer_ms).c_str());
  return run_helper(L"" VELQUOR_PROBE_EXE, args, cwd);
}

TEST(SecondLaunchTest, LaterLaunchesHandTheirLinksToTheRunningShellAndExitZero) {
  fake::FakeNotifier notifier;
  ShellOnFakes shell(notifier);
  std::vector<Handover> arrived;
  auto first = SingleInstance::start({kTestAppId}, Handover{{"velquor.exe"}, "C:\\"},
                                     [&](const Handover& handover) {
                                       arrived.push_back(handover);
                                       shell.shell->on_second_launch(handover.argv, handover.cwd);
                                     });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));

  const std::wstring cwd = shell.scratch.path().wstring();
  struct Case {
    std::vector<std::string> links;
    std::vector<std::string> main_scripts;
  };
  const windows::PageScripts scripts{std::string(kSite)};
  const std::vector<Case> cases{
      {{}, {}},
      {{"velquor://quote/AAPL"}, {scripts.open_sym("AAPL")}},
      {{"velquor://quote/AAPL", "velquor://news"}, {scripts.open_sym("AAPL"), scripts.mx_nav("/news")}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::size_t ops_before = shell.windows.ops("main").size();
    const Finished later = run_probe(kTestAppId, c.links, cwd);
    EXPECT_EQ(later.status, 0u) << "case " << i << ": " << later.error_output;
    EXPECT_EQ(later.error_output, "") << "case " << i;
    ASSERT_TRUE(pump_until([&] { return arrived.size() == i + 1; })) << "case " << i;

    const Handover& got = arrived.back();
    ASSERT_EQ(got.argv.size(), c.links.size() + 1) << "case " << i;
    EXPECT_NE(got.argv[0].find("velquor_win32_probe"), std::string::npos) << got.argv[0];
    EXPECT_EQ(std::vector<std::string>(got.argv.begin() + 1, got.argv.end()), c.links);
    EXPECT_EQ(std::filesystem::path(to_wide(got.cwd)), shell.scratch.path()) << "case " << i;
    EXPECT_EQ(shell.log().back(), "second launch: " + std::to_string(c.links.size()) + " velquor links");

    // Every later launch brings main forward; links then act in its page.
    const auto ops = shell.windows.ops("main");
    std::vector<std::string> scripts_run;
    for (std::size_t k = ops_before; k < ops.size(); ++k)
      if (ops[k].starts_with("eval:")) scripts_run.push_back(ops[k].substr(5));
    EXPECT_EQ(scripts_run, c.main_scripts) << "case " << i;
    EXPECT_NE(std::find(ops.begin() + ops_before, ops.end(), "show"), ops.end()) << "case " << i;
  }
}

TEST(SecondLaunchTest, AnInstanceThatDoesNotAnswerEndsTheLaterLaunchWithinTheBound) {
  // The running instance's window exists, but its thread never reads its
  // messages again.
  UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread hung([&] {
    auto first = SingleInstance::start({"ai.velquor.desktop.test-hung"}, Handover{{"x"}, ""}, {});
    ::SetEvent(ready.get());
    ::WaitForSingleObject(release.get(), INFINITE);
  });
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 10'000), WAIT_OBJECT_0);

  const Finished later = run_probe("ai.velquor.desktop.test-hung", {"velquor://news"}, {}, 1500);
  ::SetEvent(release.get());
  hung.join();
  EXPECT_EQ(later.status, 101u);
  EXPECT_TRUE(later.error_output.starts_with(
      "error while running Velquor Desktop: the running instance did not take the arguments"))
      << later.error_output;
  EXPECT_LT(later.took, std::chrono::seconds(15));
}

TEST(FatalStartTest, AShortcutHeldByAnotherProgramStopsTheStartWith101) {
  // This process plays the other program and holds Control+Alt+3.
  const auto binding = binding_for(desktop::kShortcuts[3], ::GetKeyboardLayout(0));
  ASSERT_TRUE(binding);
  ASSERT_TRUE(::RegisterHotKey(nullptr, 0x7001, binding->modifiers, binding->virtual_key));
  const Finished probe = run_probe("ai.velquor.desktop.test-held", {});
  ::UnregisterHotKey(nullptr, 0x7001);

  EXPECT_EQ(probe.status, 101u);
  // Standard error is in text mode: the line ends as the system's do.
  std::string message = probe.error_output;
  std::erase(message, '\r');
  EXPECT_EQ(message,
            "error while running Velquor Desktop: the global shortcut Control+Alt+Digit3 is "
            "already registered by another program\n");
}

TEST(FatalStartTest, AFirstLaunchWithAllShortcutsFreeRuns) {
  // The same probe starts fully when nothing holds the keys; it is ended
  // once it reports being ready.
  const auto out = fake::ScratchDir();
  const std::wstring file = (out.path() / "probe.txt").wstring();
  ::SetEnvironmentVariableW(L"VELQUOR_PROBE_OUT", file.c_str());
  ::SetEnvironmentVariableW(L"VELQUOR_PROBE_APP_ID", L"ai.velquor.desktop.test-free");
  std::wstring command = L"\"" + program_folder() + L"" VELQUOR_PROBE_EXE L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
  UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
  const bool ready = pump_until([&] { return std::filesystem::exists(out.path() / "probe.txt"); });
  DWORD status = 0;
  ::GetExitCodeProcess(process_handle.get(), &status);
  ::TerminateProcess(process_handle.get(), 0);
  ::WaitForSingleObject(process_handle.get(), 10'000);
  EXPECT_TRUE(ready) << "status " << status;
}

}  // namespace
}  // namespace velquor::platform::win32
