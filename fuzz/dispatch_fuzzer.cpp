// One bridge call as a transport hands it over, every field from the input:
// "<origin>\n<window>\n<top address>\n<operation>\n<name>\n<flags>\n<body>".
// Also feeds the body to both page events as their payload.
#include <cstdlib>

#include "bridge/wire.hpp"
#include "fuzz_input.hpp"
#include "fuzz_shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  auto& s = fuzz::shell();
  auto f = fuzz::fields(data, size, '\n', 7);
  f.resize(7);
  const std::string_view flags = f[5];
  const bridge::EngineFacts facts{f[0], f[1], f[2]};
  int reads = 0;
  const bridge::WireCall call{
      .operation = f[3],
      .name = f[4],
      .read_body = [&reads, body = std::string(f[6])] { ++reads; return body; },
      .oversized = flags.find('o') != std::string_view::npos,
      .gesture = flags.find('g') != std::string_view::npos ? bridge::Gesture::User : bridge::Gesture::None,
  };
  const std::string reply = bridge::answer(s.shell, facts, call);
  // Every reply is one JSON object with "ok" or "err", and a body is read at
  // most once.
  const auto parsed = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || parsed.size() != 1 || (!parsed.contains("ok") && !parsed.contains("err")))
    std::abort();
  if (reads > 1) std::abort();

  (void)s.shell.emit(bridge::caller_of(facts), "mx-open-chart", f[6]);
  (void)s.shell.emit(bridge::caller_of(facts), "mx-open-panel", f[6]);
  s.settle();
  return 0;
}
