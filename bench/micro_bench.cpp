// Micro-benchmarks of the hot paths of the page bridge and the debug log.
// They report figures; nothing here fails on a time.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/context.hpp"
#include "base/debug_log.hpp"
#include "app/shell.hpp"
#include "fake/fake_platform.hpp"
#include "platform/posix/system_services.hpp"
#include "url/url.hpp"

namespace {

using namespace velquor;

// Built on the first call and shared by the access-check benchmarks. Both fetch it before their
// timed loop, so the cost of building it stays out of their figures.
const app::Context& context() {
  static const app::Context c = *app::build_context("https://www.velquor.ai");
  return c;
}

void BM_UrlParse(benchmark::State& state) {
  const char* inputs[] = {"https://www.velquor.ai/dashboard?desktop=1",
                          "https://www.velquor.ai/quote/BRK.B?desktop=1&chartonly=1",
                          "velquor://scanner/breakout?x=1#top", "velquor-app://localhost/blank.html"};
  // Counts on through the whole run and wraps with % 4, so the fifth parse takes the first address
  // again and the reported time is a mean over the four.
  std::size_t i = 0;
  for (auto _ : state) {
    auto url = url::parse(inputs[i++ % 4]);
    // Makes the compiler treat the result as used; otherwise it could drop work whose outcome
    // nobody reads.
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlParse);

void BM_AccessCheck(benchmark::State& state) {
  const auto& acl = context().access;
  for (auto _ : state) {
    auto r = acl.check("open_chart", "main", "main", "https://www.velquor.ai/dashboard?desktop=1");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AccessCheck);

void BM_AccessCheckRefused(benchmark::State& state) {
  const auto& acl = context().access;
  for (auto _ : state) {
    // The host begins with the site's full name and then goes on, so a bare prefix comparison
    // would take it for the site.
    auto r = acl.check("open_chart", "main", "main", "https://www.velquor.ai.evil.test/");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AccessCheckRefused);

// One whole bridge call: access check, argument decoding and the command.
void BM_InvokeListCharts(benchmark::State& state) {
  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  fake::ScratchDir dir;
  system.dir = dir.path();
  // The fakes are declared before the shell and so are destroyed after it. All of this set-up
  // happens once, outside the timed loop.
  app::Shell shell(*app::build_context("https://www.velquor.ai"),
                   app::Services{windows, notifier, exit, opener, system});
  const bridge::Caller caller{"main", "main", "https://www.velquor.ai/dashboard?desktop=1"};
  const nlohmann::json args = nlohmann::json::object();
  for (auto _ : state) {
    auto answer = shell.invoke(caller, "list_charts", args);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_InvokeListCharts);

void BM_DebugLogWrite(benchmark::State& state) {
  fake::ScratchDir dir;
  platform::PosixSystemServices services;
  const char* saved = std::getenv("TMPDIR");
  // A copy, because the pointer from getenv may no longer hold the old value once setenv has
  // replaced it.
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  base::DebugLog log(services);
  for (auto _ : state) log.write("aux reuse aux-1 -> chart:AAPL");
  // Put back only after the last write. A variable that was unset is removed again rather than
  // left empty.
  if (saved) ::setenv("TMPDIR", saved_value.c_str(), 1); else ::unsetenv("TMPDIR");
}
BENCHMARK(BM_DebugLogWrite);

}  // namespace

BENCHMARK_MAIN();
